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
#     WORK_DIR/sqlite3/prefix    SQLite (include/sqlite3.h, lib/libsqlite3.a), for the class hub
#     WORK_DIR/libsodium/prefix  libsodium (include/, lib/libsodium.a)
#     WORK_DIR/qrencode/prefix   libqrencode (include/qrencode.h, lib/libqrencode.a)
#     WORK_DIR/libzip/prefix     libzip (include/, lib/libzip.a), on the same zlib
#     WORK_DIR/boost/include     only a link named boost to Debian's Boost headers (libboost-dev)
#     WORK_DIR/licenses/NAME/    Debian's copyright file and the upstream licence of everything
#                                an .exe holds, for the packages
#     and what cmake/debian_sources/lib.sh leaves (logs, the cache of the sources)
#
# Needs g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev, tcl (SQLite's amalgamation), autoconf,
# automake and libtool (libsodium's configure script), libboost-dev and libqrencode4 (see qrencode
# below) besides what lib.sh needs.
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

# The class hub's libraries. SQLite: Debian's source tree makes its amalgamation (sqlite3.c, by
# its Tcl scripts: tclsh), configured for the machine, then compiled alone with mingw-w64, as
# serialized as Debian's library (each of the hub's threads holds its own connection anyway).
sqlite_amalgamation() {
    mkdir -p "$dir/native" "$prefix/include" "$prefix/lib"
    (cd "$dir/native" && library_step configure "$source/configure" --disable-tcl --disable-readline)
    library_step amalgamation make -C "$dir/native" sqlite3.c
    library_step compile x86_64-w64-mingw32-gcc-posix -O2 -DNDEBUG -DSQLITE_THREADSAFE=1 \
        -DSQLITE_OMIT_LOAD_EXTENSION -c "$dir/native/sqlite3.c" -o "$dir/native/sqlite3.o"
    library_step archive x86_64-w64-mingw32-gcc-ar-posix rcs "$prefix/lib/libsqlite3.a" "$dir/native/sqlite3.o"
    cp "$dir/native/sqlite3.h" "$dir/native/sqlite3ext.h" "$prefix/include/"
}
command -v tclsh >/dev/null || die "tclsh is missing (SQLite's amalgamation needs it): apt-get install tcl"
command -v autoreconf >/dev/null && command -v libtoolize >/dev/null ||
    die "autoreconf or libtoolize is missing (libsodium's configure script): apt-get install autoconf automake libtool"
debian_library sqlite3 sqlite3 "LICENSE.md" -- sqlite_amalgamation

# libsodium: autotools, its configure script made by autoreconf as Debian's build makes it (the
# source package has none), cross-compiled, static only (its users define SODIUM_STATIC).
autotools_library() {
    library_step autoreconf autoreconf -fi
    library_step configure ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
        --prefix="$prefix" --disable-shared --enable-static --disable-dependency-tracking "$@"
    library_step build nice make -j "$jobs"
    library_step install make install
}
debian_library libsodium libsodium "LICENSE" -- autotools_library

# libqrencode without its tool and its PNG output. The mirror has long answered 404 for Debian's
# tarball of qrencode 4.1.1-1; its two patches change only the configure script's verbosity and
# the qrencode tool (qrenc.c), neither of which is built here, so the upstream tarball builds
# the same library.
debian_library qrencode qrencode "COPYING" --upstream-with-copyright-of libqrencode4 -- cmake_library \
    -DWITH_TOOLS=NO -DWITH_TESTS=NO -DWITHOUT_PNG=ON

# libzip on the same zlib, without the compressions and the encryption the hub does not use.
debian_library libzip libzip "LICENSE" -- cmake_library \
    -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include" \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF

# Boost's headers (Asio, Beast) are Debian's own: a folder that holds only a link to them, so that
# the rest of the machine's /usr/include cannot stand in for a Windows header.
boost=/usr/include/boost
[ -f "$boost/version.hpp" ] || die "$boost is missing: apt-get install libboost-dev"
mkdir -p "$work/boost/include"
ln -sfn "$boost" "$work/boost/include/boost"

# What the compiler links into every program: zlib, the mingw-w64 runtime (its start-up code
# and winpthreads, which std::thread runs on) and GCC's runtime (libgcc, libstdc++); and the
# Liberation faces that go beside the programs.
for pair in zlib:libz-mingw-w64-dev mingw-w64-runtime:mingw-w64-x86-64-dev \
    gcc-runtime:gcc-mingw-w64-x86-64-posix-runtime liberation-fonts:fonts-liberation \
    boost:libboost1.74-dev; do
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
