# The environment every Wine run of the build's tests shares; sourced with
# $prefix set to the build's Wine prefix. Headless and quiet; Wine's menu
# builder off and the desktop folders Wine writes to inside the prefix, so
# the shortcuts the installer test makes never reach the menus of the user
# running the tests.
export WINEPREFIX="$prefix" WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="winemenubuilder.exe=d"
export XDG_DATA_HOME="$prefix/xdg/data" XDG_CONFIG_HOME="$prefix/xdg/config"
