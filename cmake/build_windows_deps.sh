#!/bin/bash
# Builds the third-party libraries of the Windows programs from Debian's own source packages
# (the same sources as the desktop's libsdl2, libfreetype6 and libpng16), as static libraries
# for mingw-w64, each into a prefix of its own; zlib is Debian's libz-mingw-w64-dev. Cached: a
# library is built again only when apt knows a newer source, this script or the toolchain
# changed, or its prefix is gone.
#
#   cmake/build_windows_deps.sh WORK_DIR TOOLCHAIN_FILE
#     WORK_DIR/sdl2/prefix       SDL2 and SDL2main (lib/cmake/SDL2 for find_package)
#     WORK_DIR/freetype/prefix   FreeType (lib/cmake/freetype)
#     WORK_DIR/libpng/prefix     libpng (include/, lib/libpng16.a), on zlib from libz-mingw-w64-dev
#     WORK_DIR/LIB/*.log         each step's output; a failing step shows the end of its log
#     WORK_DIR/licenses/NAME/    Debian's copyright file and the upstream licence of everything
#                                an .exe holds, for the packages
#
# Needs: g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev, cmake, ninja-build, dpkg-dev
# (dpkg-source) and deb-src entries (scripts/enable_deb_src.sh). cmake/windows.cmake runs it
# while the windows preset configures.
set -euo pipefail

work=$(realpath -m "${1:?usage: $0 WORK_DIR TOOLCHAIN_FILE}")
toolchain=$(realpath "${2:?usage: $0 WORK_DIR TOOLCHAIN_FILE}")
sysroot=/usr/x86_64-w64-mingw32
jobs=${WINDOWS_DEPS_JOBS:-2}
mkdir -p "$work"

# Two configures of one build tree at once would build into the same folders.
exec 9>"$work/.lock"
flock 9

note() { echo "build_windows_deps: $*"; }
die() { echo "build_windows_deps: $*" >&2; exit 1; }

[ -f "$sysroot/lib/libz.a" ] || die "$sysroot/lib/libz.a is missing: apt-get install libz-mingw-w64-dev"
command -v x86_64-w64-mingw32-gcc-posix >/dev/null ||
    die "no mingw-w64 compiler: apt-get install g++-mingw-w64-x86-64-posix"

# What every library's build depends on besides its source and its options: the toolchain
# file and the compiler's package version (and the steps below, added per library).
compiler=$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix 2>/dev/null || echo unknown)
toolchain_hash=$(sha256sum <"$toolchain" | cut -c1-16)

# build_library NAME SOURCE_PACKAGE LICENCE_FILES -- CMAKE_OPTIONS...
#   LICENCE_FILES: upstream files, relative to the source folder, separated by spaces.
build_library() {
    local name=$1 package=$2 licences=$3
    shift 4
    local dir=$work/$name
    local prefix=$dir/prefix stamp=$dir/prefix/.built

    # The versions apt knows, newest first. The newest is what we want; an older one is taken
    # when a mirror has dropped the newest's files (it happens between a security upload and
    # the mirror's next sync).
    local versions
    versions=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru)
    [ -n "$versions" ] || die "apt knows no source of $package; run scripts/enable_deb_src.sh"
    local newest=${versions%%$'\n'*}
    # A change to this library's options or to the steps rebuilds this library only.
    local recipe
    recipe=$(printf '%s\n' "$licences" "$@" "$(declare -f build_library)" | sha256sum | cut -c1-16)
    local key="newest=$newest recipe=$recipe toolchain=$toolchain_hash compiler=$compiler"
    if [ -f "$stamp" ] && [ "$(head -n 1 "$stamp")" = "$key" ]; then
        note "$name $(sed -n 2p "$stamp") is up to date in $prefix"
        return 0
    fi

    local started=$SECONDS
    rm -rf "$dir"
    mkdir -p "$dir/src"
    # apt-get source unpacks with dpkg-source, which applies Debian's patches.
    local version="" v
    for v in $versions; do
        if (cd "$dir/src" && apt-get source -qq "$package=$v" >>"$dir/fetch.log" 2>&1); then
            version=$v
            break
        fi
        note "$package $v could not be fetched (see $dir/fetch.log); trying an older one"
        rm -rf "${dir:?}/src"/*
    done
    [ -n "$version" ] || { tail -n 20 "$dir/fetch.log" >&2; die "no source of $package could be fetched"; }
    local srcdir
    srcdir=$(find "$dir/src" -mindepth 1 -maxdepth 1 -type d | head -n 1)

    step() {  # LOG COMMAND...
        local log=$dir/$1.log
        shift
        "$@" >"$log" 2>&1 || {
            echo "build_windows_deps: $name: failed: $*" >&2
            tail -n 30 "$log" >&2
            exit 1
        }
    }
    step configure cmake -S "$srcdir" -B "$dir/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF \
        "$@"
    step build nice cmake --build "$dir/build" -j "$jobs"
    step install cmake --install "$dir/build"

    local out=$work/licenses/$name file
    rm -rf "$out"
    mkdir -p "$out"
    cp "$srcdir/debian/copyright" "$out/debian-copyright"
    for file in $licences; do
        cp "$srcdir/$file" "$out/$(basename "$file")"
    done

    printf '%s\n%s\n' "$key" "$version" >"$stamp"
    note "$name $version built in $((SECONDS - started)) s into $prefix"
}

# SDL2: only the static library and SDL2main (which gives main() its arguments in UTF-8 from
# the wide command line), without its test library.
build_library sdl2 libsdl2 "LICENSE.txt" -- \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF

# FreeType: TrueType faces need none of its optional libraries (PNG colour glyphs, Brotli,
# HarfBuzz, bzip2). Its gzip support takes the system's zlib, as Debian's build does: without
# it FreeType compiles in its own copy of zlib with the same public names, and a program that
# also links zlib (for libpng) fails to link with "multiple definition of inflateInit_".
build_library freetype freetype "LICENSE.TXT docs/FTL.TXT" -- \
    -DFT_REQUIRE_ZLIB=TRUE -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include" \
    -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE

# libpng on the static zlib of libz-mingw-w64-dev (naming libz.a: the import library of its
# DLL lies beside it).
build_library libpng libpng1.6 "LICENSE" -- \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include"

# What the compiler links into every program: zlib, the mingw-w64 runtime (its start-up code
# and winpthreads, which std::thread runs on) and GCC's runtime (libgcc, libstdc++); and the
# Liberation faces that go beside the programs.
for pair in zlib:libz-mingw-w64-dev mingw-w64-runtime:mingw-w64-x86-64-dev \
    gcc-runtime:gcc-mingw-w64-x86-64-posix-runtime liberation-fonts:fonts-liberation; do
    out=$work/licenses/${pair%%:*}
    mkdir -p "$out"
    cp "/usr/share/doc/${pair#*:}/copyright" "$out/debian-copyright"
done
# The licences those copyright files name by their place on a Debian system: the fonts are under
# GPL 2 with a font exception, GCC's runtime under GPL 3 with the runtime library exception (its
# text is in the copyright file), parts of the mingw-w64 runtime under the LGPL.
mkdir -p "$work/licenses/common-licenses"
for licence in GPL-2 GPL-3 LGPL-2 LGPL-2.1; do
    cp "/usr/share/common-licenses/$licence" "$work/licenses/common-licenses/"
done
