#!/usr/bin/env bash
# Builds Quenlo from nothing and runs every test:
#   1. the whole program, warnings as errors;
#   2. the core alone with the GUI switched off, which proves it needs no Qt;
#   3. the core under AddressSanitizer and UndefinedBehaviorSanitizer;
#   4. the whole program for Windows (MinGW-w64, Qt cross-built once per
#      machine from Debian's source), its Explorer extension and installer,
#      their tests run under Wine in a Wine prefix of the build's own,
#      headless.
# Tests that loop-mount small file systems run when this runs as root and
# skip, saying so, otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --windows
export QT_QPA_PLATFORM=offscreen
QUENLO_QT_WINDOWS=$(scripts/qt-mingw.sh | tail -n 1)
export QUENLO_QT_WINDOWS
jobs=$(nproc)

for preset in ci core asan windows; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs" --output-on-failure
done
