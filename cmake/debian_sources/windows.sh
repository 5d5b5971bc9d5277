#!/bin/bash
# The third-party libraries of the Windows programs, from Debian's own source packages (the same
# sources as the desktop's libsdl2, libfreetype6 and libpng16), static for mingw-w64; zlib is
# Debian's libz-mingw-w64-dev. Also the licences of what the compiler links into every program
# and of the fonts that go beside them.
#
#   cmake/debian_sources/windows.sh WORK_DIR TOOLCHAIN_FILE
#     WORK_DIR/sdl2/prefix       SDL2 and SDL2main (lib/cmake/SDL2 for find_package)
#     WORK_DIR/freetype/prefix   FreeType (lib/cmake/freetype)
#     WORK_DIR/libpng/prefix     libpng (include/, lib/libpng16.a), on zlib from libz-mingw-w64-dev
#     WORK_DIR/licenses/NAME/    Debian's copyright file and the upstream licence of everything
#                                an .exe holds, for the packages
#     and what cmake/debian_sources/lib.sh leaves (logs, the cache of the sources)
#
# Needs g++-mingw-w64-x86-64-posix and libz-mingw-w64-dev besides what lib.sh needs.
# cmake/debian_sources.cmake runs it while the windows preset configures.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

debian_sources_init windows "${1:?usage: $0 WORK_DIR TOOLCHAIN_FILE}" \
    "${2:?usage: $0 WORK_DIR TOOLCHAIN_FILE}" gcc-mingw-w64-x86-64-posix
sysroot=/usr/x86_64-w64-mingw32
[ -f "$sysroot/lib/libz.a" ] || die "$sysroot/lib/libz.a is missing: apt-get install libz-mingw-w64-dev"
command -v x86_64-w64-mingw32-gcc-posix >/dev/null ||
    die "no mingw-w64 compiler: apt-get install g++-mingw-w64-x86-64-posix"

# SDL2: only the static library and SDL2main (which gives main() its arguments in UTF-8 from
# the wide command line), without its test library.
debian_library sdl2 libsdl2 "LICENSE.txt" -- cmake_library \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF

# FreeType: TrueType faces need none of its optional libraries (PNG colour glyphs, Brotli,
# HarfBuzz, bzip2). Its gzip support takes the system's zlib, as Debian's build does: without
# it FreeType compiles in its own copy of zlib with the same public names, and a program that
# also links zlib (for libpng) fails to link with "multiple definition of inflateInit_".
debian_library freetype freetype "LICENSE.TXT docs/FTL.TXT" -- cmake_library \
    -DFT_REQUIRE_ZLIB=TRUE -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include" \
    -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE

# libpng on the static zlib of libz-mingw-w64-dev (naming libz.a: the import library of its
# DLL lies beside it).
debian_library libpng libpng1.6 "LICENSE" -- cmake_library \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include"

# What the compiler links into every program: zlib, the mingw-w64 runtime (its start-up code
# and winpthreads, which std::thread runs on) and GCC's runtime (libgcc, libstdc++); and the
# Liberation faces that go beside the programs.
for pair in zlib:libz-mingw-w64-dev mingw-w64-runtime:mingw-w64-x86-64-dev \
    gcc-runtime:gcc-mingw-w64-x86-64-posix-runtime liberation-fonts:fonts-liberation; do
    copyright=/usr/share/doc/${pair#*:}/copyright
    [ -f "$copyright" ] || die "$copyright is missing: apt-get install ${pair#*:}"
    mkdir -p "$work/licenses/${pair%%:*}"
    cp "$copyright" "$work/licenses/${pair%%:*}/debian-copyright"
done
# The licences those copyright files name by their place on a Debian system: the fonts are under
# GPL 2 with a font exception, GCC's runtime under GPL 3 with the runtime library exception (its
# text is in the copyright file), parts of the mingw-w64 runtime under the LGPL.
mkdir -p "$work/licenses/common-licenses"
for licence in GPL-2 GPL-3 LGPL-2 LGPL-2.1; do
    cp "/usr/share/common-licenses/$licence" "$work/licenses/common-licenses/"
done
