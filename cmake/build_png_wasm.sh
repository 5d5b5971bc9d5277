#!/bin/bash
# Builds zlib and libpng for WebAssembly from Debian's own source packages (the sources of the
# desktop's zlib1g and libpng16-16), so that the page's "Save picture" writes the very bytes the
# desktop's GFX_PNG_DIR writes: the same writer (common/outputs/png.cpp) over the same libraries.
# Cached: a second run with the same source versions does nothing.
#
#   cmake/build_png_wasm.sh WORK_DIR   -> WORK_DIR/prefix/{include,lib/libz.a,lib/libpng16.a}
#                                         WORK_DIR/prefix/share/licences/: the copyright files of
#                                         both ({zlib,libpng1.6}.copyright) and `versions`, the
#                                         source package and version of each (for the site's
#                                         licences page)
#
# Needs what cmake/build_freetype_wasm.sh needs: emscripten, cmake, ninja-build, dpkg-dev and a
# deb-src entry (scripts/enable_deb_src.sh). The web build runs it while it configures.
set -euo pipefail

work=$(realpath -m "${1:?usage: $0 WORK_DIR}")
prefix=$work/prefix
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The source versions apt knows, newest first.
source_versions() {
    apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru
}
zlib_versions=$(source_versions zlib)
png_versions=$(source_versions libpng1.6)
if [ -z "$zlib_versions" ] || [ -z "$png_versions" ]; then
    echo "build_png_wasm: apt knows no source of zlib or libpng1.6; run scripts/enable_deb_src.sh" >&2
    exit 1
fi
# The cache is valid while apt knows the same versions.
key="zlib $(echo $zlib_versions) libpng1.6 $(echo $png_versions)"
stamp=$prefix/.png-build
if [ -f "$prefix/lib/libpng16.a" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$key" ]; then
    echo "build_png_wasm: $key for wasm is up to date in $prefix"
    exit 0
fi

rm -rf "$work/src" "$work/build" "$prefix" "$work"/apt-source-*.log
mkdir -p "$work/src" "$prefix/share/licences"

# Each step's output goes to a log; a failing step shows the end of its log.
step() {
    local log=$work/$1.log
    shift
    "$@" >"$log" 2>&1 || {
        echo "build_png_wasm: failed: $*" >&2
        tail -n 30 "$log" >&2
        exit 1
    }
}

# apt-get source unpacks with dpkg-source, which applies Debian's patches. The newest version
# first; an older one when a mirror does not serve it (a security update's source may be missing
# where its binaries are not).
unpack() {  # PACKAGE VERSIONS FOLDER_PREFIX -> the source folder
    local v
    for v in $2; do
        if (cd "$work/src" && apt-get source -qq "$1=$v" >/dev/null 2>>"$work/apt-source-$1.log"); then
            echo "$1 $v" >>"$prefix/share/licences/versions"
            find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$3*" | head -1
            return
        fi
    done
    cat "$work/apt-source-$1.log" >&2
    exit 1
}

zlib_src=$(unpack zlib "$zlib_versions" zlib-)
cp "$zlib_src/debian/copyright" "$prefix/share/licences/zlib.copyright"
# zlib's own configure, as Debian builds it, for a static library only.
(cd "$zlib_src" && step zlib-configure emconfigure ./configure --static --prefix="$prefix")
(cd "$zlib_src" && step zlib-build emmake make -j 2 libz.a)
(cd "$zlib_src" && step zlib-install emmake make install)

png_src=$(unpack libpng1.6 "$png_versions" libpng1.6-)
cp "$png_src/debian/copyright" "$prefix/share/licences/libpng1.6.copyright"
step png-configure cmake -S "$png_src" -B "$work/build/libpng" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
step png-build cmake --build "$work/build/libpng" -j 2 --target png_static
step png-install cmake --install "$work/build/libpng"
echo "$key" >"$stamp"
echo "build_png_wasm: $(paste -sd ' ' "$prefix/share/licences/versions") for wasm installed in $prefix"
