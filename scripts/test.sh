#!/usr/bin/env bash
# Builds Quenlo from nothing and runs every test:
#   0. every C++ file formatted as .clang-format says;
#   1. the whole program, warnings as errors;
#   2. the core and the command-line tools with the windows switched off
#      (the core links no Qt);
#   3. the same under AddressSanitizer and UndefinedBehaviorSanitizer;
#   4. the whole program for Windows (MinGW-w64, Qt cross-built once per
#      machine from Debian's source), its Explorer extension and installer,
#      their tests run under Wine in a Wine prefix of the build's own,
#      headless.
# Tests that loop-mount small file systems run when this runs as root and
# skip, saying so, otherwise.
#
#   scripts/test.sh           everything (what CI runs)
#   scripts/test.sh --linux   the fast loop: the format check and the Linux
#                             presets only (1-3), no Qt for Windows needed
set -euo pipefail
cd "$(dirname "$0")/.."

presets=(ci core asan windows)
if [ "${1:-}" = "--linux" ]; then
    presets=(ci core asan)
    scripts/deps.sh
else
    scripts/deps.sh --windows
    QUENLO_QT_WINDOWS=$(scripts/qt-mingw.sh | tail -n 1)
    export QUENLO_QT_WINDOWS
fi
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

scripts/check-format.sh
for preset in "${presets[@]}"; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs" --output-on-failure
done
