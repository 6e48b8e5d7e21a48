#!/usr/bin/env bash
# Renders each window to a PNG:
#   scripts/screenshots.sh           Linux, offscreen, into docs/screenshots/
#   scripts/screenshots.sh windows   Windows, as Wine draws it on a virtual X
#                                    display (Xvfb), into docs/screenshots/windows/
set -euo pipefail
cd "$(dirname "$0")/.."
# A home and a store of its own, so nothing of the user's shows (or changes).
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

if [ "${1:-}" = "windows" ]; then
    scripts/deps.sh --windows
    QUENLO_QT_WINDOWS=$(scripts/qt-mingw.sh | tail -n 1)
    export QUENLO_QT_WINDOWS
    cmake --preset windows >/dev/null
    cmake --build --preset windows --target quenlo_screenshots quenlo_qt_runtime_all
    # A Wine prefix of its own: the screenshots show a fresh installation.
    # The tests' Wine environment: nothing reaches the user's own menus.
    prefix="$home/wineprefix"
    . cmake/wine-env.sh
    wineboot --init >/dev/null 2>&1
    # As a new user's fresh prefix has it: no font is copied in, so what the
    # program falls back on where the dialog font is missing shows.
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        wine build/windows/quenlo_screenshots.exe docs/screenshots/windows -platform windows
    wineserver -k || true
    ls docs/screenshots/windows
    exit 0
fi

scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target quenlo_screenshots
# Light, as most desktops start; dark; and at a scale factor of 2, as on a
# high-density screen.
for variant in light dark scale2; do
    folder=docs/screenshots
    [ "$variant" = light ] || folder="docs/screenshots/$variant"
    rm -rf "$home"/*
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        XDG_CACHE_HOME="$home/cache" QUENLO_REGISTRY="$home/registry.sqlite3" \
        QUENLO_SCREENSHOT_THEME=$([ "$variant" = dark ] && echo dark || echo light) \
        QT_SCALE_FACTOR=$([ "$variant" = scale2 ] && echo 2 || echo 1) \
        QT_QPA_PLATFORM=offscreen build/default/scripts/quenlo_screenshots "$folder"
    ls "$folder"
done
