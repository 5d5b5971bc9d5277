#!/bin/bash
# The third-party libraries of the browser build, from Debian's own source packages (the same
# sources as the desktop's libfreetype6, zlib1g and libpng16-16), static for WebAssembly:
# FreeType draws the glyphs the desktop draws; zlib and libpng make the page's "Save picture"
# write the very bytes the desktop's GFX_PNG_DIR writes (common/outputs/png.cpp over the same
# libraries).
#
#   cmake/debian_sources/web.sh WORK_DIR TOOLCHAIN_FILE
#     WORK_DIR/freetype/prefix   FreeType (lib/cmake/freetype); WORK_DIR/freetype/source its
#                                source, whose licence and credit line the licences page shows
#     WORK_DIR/zlib/prefix       zlib (include/, lib/libz.a)
#     WORK_DIR/libpng/prefix     libpng (include/, lib/libpng16.a), on that zlib
#     WORK_DIR/png-licences/     the copyright files of zlib and libpng ({zlib,libpng1.6}.copyright)
#                                and `versions`, the source package and version of each
#     and what cmake/debian_sources/lib.sh leaves (logs, the cache of the sources, licenses/)
#
# Needs emscripten besides what lib.sh needs. cmake/debian_sources.cmake runs it while the web
# preset configures.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

debian_sources_init web "${1:?usage: $0 WORK_DIR TOOLCHAIN_FILE}" \
    "${2:?usage: $0 WORK_DIR TOOLCHAIN_FILE}" emscripten
# Debian's emcc runs its JavaScript tools with node, which finds their modules through NODE_PATH
# only when the machine's node is not Debian's own.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# FreeType registers only the modules the programs need (TrueType faces, the auto-hinter, the two
# rasterisers): the others are then never linked in, which takes the wasm of a program using
# FreeType from 583 KB to 353 KB (253 KB to 159 KB gzipped) with glyph bitmaps unchanged.
# MODULES=all keeps FreeType's own list. It needs none of its optional libraries.
freetype_for_the_web() {  # MODULES CMAKE_OPTIONS...
    if [ "$1" = web ]; then
        cat >include/freetype/config/ftmodule.h <<'MODULES'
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
    shift
    cmake_library "$@"
}
debian_library freetype freetype "LICENSE.TXT docs/FTL.TXT" -- \
    freetype_for_the_web "${FT_MODULES:-web}" \
    -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
    -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE

# zlib with its own configure, as Debian builds it, for a static library only.
zlib_for_the_web() {
    library_step configure emconfigure ./configure --static --prefix="$prefix"
    library_step build emmake make -j "$jobs" libz.a
    library_step install emmake make install
}
debian_library zlib zlib "" -- zlib_for_the_web

debian_library libpng libpng1.6 "LICENSE" --uses zlib -- cmake_library \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_INCLUDE_DIR="$work/zlib/prefix/include" -DZLIB_LIBRARY="$work/zlib/prefix/lib/libz.a"

# The site's licences page (cmake/make_site.py --png-licences) takes zlib's and libpng's
# copyright files and versions from one folder; rewritten only when they change, since the
# pages are written again when it does.
png_licences=$work/png-licences
next=$(mktemp -d)
trap 'rm -rf "$next"' EXIT
for pair in zlib:zlib libpng:libpng1.6; do
    cp "$work/licenses/${pair%%:*}/debian-copyright" "$next/${pair#*:}.copyright"
    echo "${pair#*:} $(library_version "${pair%%:*}")" >>"$next/versions"
done
if ! diff -rq "$next" "$png_licences" >/dev/null 2>&1; then
    rm -rf "$png_licences"
    cp -r "$next" "$png_licences"
fi
