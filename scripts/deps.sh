#!/usr/bin/env bash
# Installs the Debian packages Quenlo needs to build, test and run, when any
# of them is missing. Installing needs root (or sudo).
#   scripts/deps.sh [--windows]
# With --windows it also builds Qt for Windows, once per machine
# (scripts/qt-mingw.sh; about 20 minutes on two cores the first time).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev libgl-dev
    libsqlite3-dev libexpat1-dev
    libgtest-dev libgmock-dev
    xvfb xauth dbus-daemon
    e2fsprogs dosfstools btrfs-progs xfsprogs util-linux coreutils dmsetup
    ntfs-3g exfatprogs exfat-fuse sleuthkit
    nlohmann-json3-dev python3-jsonschema poppler-utils ansible-core
    libglib2.0-bin gvfs-daemons systemd
    dpkg-dev file desktop-file-utils appstream lintian clang-format
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest wine wine64 fonts-wine nsis
    dpkg-dev xz-utils
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi

if [ "${1:-}" = "--windows" ]; then
    "$(dirname "$0")/qt-mingw.sh" >/dev/null
fi
