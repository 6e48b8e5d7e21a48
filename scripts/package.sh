#!/usr/bin/env bash
# Builds the Debian package of Quenlo from a clean build folder
# (build/package, installed under /usr) and checks it with lintian:
#   scripts/package.sh            -> build/package/quenlo_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset package
cmake --build --preset package
(cd build/package && cpack -G DEB)
deb=$(ls -t build/package/quenlo_*.deb | head -n1)
if command -v lintian >/dev/null; then
    # Errors fail the build; warnings are shown.
    lintian --fail-on error "$deb"
else
    echo "lintian is not installed; the package was not checked" >&2
fi
echo "$deb"
