#!/usr/bin/env bash
# Cross-builds Qt's base module for 64-bit Windows with Debian's MinGW-w64,
# from Debian's own Qt source (the very version the Linux build links), once
# per machine, into a cache folder outside every build tree:
#   ${QUENLO_QT_CACHE:-~/.cache/quenlo}/qt-<version>-<toolchain>
# A later run finds the finished Qt there and does nothing. Prints the
# folder's path last, on a line of its own.
#
# What is built: Core, Gui, Widgets, Test and Xml as DLLs, the Windows styles
# and the windows and offscreen platform plugins. Network, SQL, printing,
# D-Bus, Concurrent and Vulkan are switched off; zlib, PCRE2, FreeType,
# HarfBuzz, libpng and double-conversion come from Qt's own copies. Tools
# (moc, rcc, uic) are the host's, from Debian's Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$PWD

host_qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)    # 6.4.2+dfsg-10
qt_version=${host_qt_version%%+*}
qt_version=${qt_version%%-*}                                       # 6.4.2
compiler=x86_64-w64-mingw32-g++-posix
compiler_version=$($compiler -dumpversion)
cache_root=${QUENLO_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quenlo}
prefix="$cache_root/qt-$qt_version-x86_64-w64-mingw32-gcc$compiler_version"  # ...-gcc12-posix

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "Building Qt $qt_version for Windows into $prefix (once per machine)" >&2

# Debian's source of the installed qt6-base, through a source list of our
# own: the machine's apt configuration stays as it is.
fetch_source() {
    local suite archive
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    archive=$(apt-get indextargets --format '$(REPO_URI)' "Release: $suite" 2>/dev/null | head -n 1)
    archive=${archive:-http://deb.debian.org/debian/}
    mkdir -p "$work/apt/lists/partial" "$work/apt/parts" "$work/apt/cache/archives/partial"
    echo "deb-src $archive $suite main" > "$work/apt/sources.list"
    local apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list"
        -o "Dir::Etc::SourceParts=$work/apt/parts" -o "Dir::State::Lists=$work/apt/lists"
        -o "Dir::Cache=$work/apt/cache" -o "APT::Sandbox::User=root" -qq)
    apt-get "${apt_options[@]}" update >&2
    # The very version installed; a later revision of the same Qt when the
    # archive no longer has it.
    (cd "$work" && { apt-get "${apt_options[@]}" source "qt6-base=$host_qt_version" >&2 ||
        apt-get "${apt_options[@]}" source qt6-base >&2; })
}

configure_qt() {
    local source_dir
    source_dir=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
    cmake -G Ninja -S "$source_dir" -B "$work/build" \
        -DCMAKE_TOOLCHAIN_FILE="$source_tree/cmake/mingw-w64-x86_64-qt.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_opengl_dynamic=ON \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF \
        -DFEATURE_jpeg=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_gif=OFF \
        -DINPUT_openssl=no >&2
}

fetch_source
configure_qt
cmake --build "$work/build" --parallel "$(nproc)" >&2
rm -rf "$prefix"
cmake --install "$work/build" >&2
touch "$prefix/.complete"
echo "$prefix"
