#!/bin/bash
# Builds FreeType for WebAssembly from Debian's own source package (the same source as the
# machine's libfreetype6) into a prefix folder; cached: a second run with the same source
# version does nothing.
#
#   cmake/build_freetype_wasm.sh WORK_DIR      -> WORK_DIR/prefix/{include/freetype2,lib/libfreetype.a}
#
# Needs: emscripten, cmake, ninja-build, dpkg-dev (dpkg-source) and a deb-src entry
# (scripts/enable_deb_src.sh). The web build runs it while it configures (cmake/web.cmake).
set -euo pipefail

work=$(realpath -m "${1:?usage: $0 WORK_DIR}")
prefix=$work/prefix
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The version apt would fetch now; the cache is valid only for that version.
version=$(apt-cache showsrc freetype 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)
if [ -z "$version" ]; then
    echo "build_freetype_wasm: apt knows no source of freetype; run scripts/enable_deb_src.sh" >&2
    exit 1
fi
# Only the modules the programs need are registered (TrueType faces, the auto-hinter, the two
# rasterisers): the others are then never linked in, which takes the wasm of a program using
# FreeType from 583 KB to 353 KB (253 KB to 159 KB gzipped) with glyph bitmaps unchanged.
# FT_MODULES=all keeps FreeType's own list.
modules=${FT_MODULES:-web}
key="$version modules=$modules"
stamp=$prefix/.freetype-build
if [ -f "$prefix/lib/libfreetype.a" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$key" ]; then
    echo "build_freetype_wasm: FreeType $version for wasm is up to date in $prefix"
    exit 0
fi

rm -rf "$work/src" "$work/build" "$prefix"
mkdir -p "$work/src"
# apt-get source unpacks with dpkg-source, which applies Debian's patches.
(cd "$work/src" && apt-get source -qq "freetype=$version" >/dev/null 2>"$work/apt-source.log") || {
    cat "$work/apt-source.log" >&2
    exit 1
}
srcdir=$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name 'freetype-*' | head -1)

if [ "$modules" = web ]; then
    cat >"$srcdir/include/freetype/config/ftmodule.h" <<'MODULES'
/* The FreeType modules of the web build: TrueType faces (sfnt, truetype, psnames for glyph
   names), the auto-hinter for faces without hinting, the monochrome and grey rasterisers. */
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
MODULES
fi

# Each step's output goes to a log; a failing step shows the end of its log.
step() {
    local log=$work/$1.log
    shift
    "$@" >"$log" 2>&1 || {
        echo "build_freetype_wasm: failed: $*" >&2
        tail -n 30 "$log" >&2
        exit 1
    }
}

step configure cmake -S "$srcdir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
    -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
step build cmake --build "$work/build" -j 2
step install cmake --install "$work/build"
echo "$key" >"$stamp"
echo "build_freetype_wasm: FreeType $key for wasm installed in $prefix"
