#!/usr/bin/env bash
# Renders each window to a PNG under docs/screenshots/ (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target quenlo_screenshots
# A home and a store of its own, so nothing of the user's shows (or changes).
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" QUENLO_REGISTRY="$home/registry.sqlite3" \
    QT_QPA_PLATFORM=offscreen build/default/scripts/quenlo_screenshots docs/screenshots
ls docs/screenshots
