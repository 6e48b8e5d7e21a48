#!/bin/sh
# Runs a Windows program under Wine in the Wine prefix of the build (its
# first argument), headless and quiet: how ctest runs the Windows tests.
prefix="$1"
shift
. "$(dirname "$0")/wine-env.sh"
if [ ! -d "$prefix" ]; then
    mkdir -p "$prefix"
    wineboot --init >/dev/null 2>&1
fi
wine_desktop_up
exec wine "$@"
