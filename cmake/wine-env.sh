# The environment every Wine run of the build's tests shares; sourced with
# $prefix set to the build's Wine prefix. Headless and quiet; Wine's menu
# builder off and the desktop folders Wine writes to inside the prefix, so
# the shortcuts the installer test makes never reach the menus of the user
# running the tests.
export WINEPREFIX="$prefix" WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="winemenubuilder.exe=d"
export XDG_DATA_HOME="$prefix/xdg/data" XDG_CONFIG_HOME="$prefix/xdg/config"

# Wine starts its desktop process (explorer.exe /desktop) for the first
# program of a session that asks for the desktop (COM does), and that
# process keeps the standard handles of the program it was started from for
# as long as the session lasts: a caller reading such a program's output to
# its end would wait for the session. Started here first, on /dev/null.
wine_desktop_up() {
    for pid in $(pgrep -f 'explorer.exe /desktop' || true); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            return 0
        fi
    done
    wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
}
