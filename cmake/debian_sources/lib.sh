# shellcheck shell=bash
# Builds libraries from Debian's own source packages for another target (emscripten for the
# browser, mingw-w64 for Windows): fetched into a cache, checked and unpacked with Debian's
# patches, built static with the target's toolchain into a prefix of their own, their licences
# copied. Sourced by each target's recipe (web.sh, windows.sh), which names the libraries and
# their options:
#
#   debian_sources_init TARGET WORK_DIR TOOLCHAIN_FILE COMPILER_PACKAGE
#       sets $work (WORK_DIR, absolute) and $jobs (DEBIAN_SOURCES_JOBS, else 2)
#   debian_library NAME SOURCE_PACKAGE "LICENCE_FILES" [--uses LIBRARY]...
#                  [--upstream-with-copyright-of BINARY_PACKAGE] -- COMMAND [ARGS...]
#       COMMAND builds and installs the unpacked source, which is its working folder; it sees
#       $source, $prefix (where to install) and $dir (the library's folder). LICENCE_FILES are
#       upstream files, relative to the source, separated by spaces. --uses: a library of this
#       recipe that this one is built on, so that this one is built again after it.
#       --upstream-with-copyright-of: when the mirror serves the signed .dsc and the upstream
#       tarball but not Debian's own (a 404 that lasts), build the upstream tarball, checked
#       against the .dsc, without Debian's patches, and take Debian's copyright file from the
#       installed BINARY_PACKAGE, which must be of the same version. Only for a library whose
#       Debian patches touch nothing the recipe builds (the recipe says why).
#   cmake_library CMAKE_OPTIONS...     a COMMAND: CMake with the target's toolchain, Release,
#                                      static, into $prefix
#   library_step LOG COMMAND...        in a COMMAND: one step, its output in $dir/LOG.log
#   library_version NAME               the Debian version a library was built from
#
# What the recipe leaves in WORK_DIR:
#   sources/          the source packages as apt fetched them (.dsc and tarballs)
#   NAME/source       the unpacked source; NAME/build, NAME/prefix; NAME/*.log each step's output
#   NAME/built        what the library was built from: the cache's key, then the version
#   licenses/NAME/    Debian's copyright file (debian-copyright) and the upstream licence files
#
# A library is built again only when apt knows a newer source, its options, its command or
# these functions changed, the toolchain file or the compiler's package changed, a library it
# uses was built again, or its folder is gone. Each failure ends the recipe with one line that
# says what went wrong and where its log is.
#
# Needs: apt with deb-src entries (scripts/enable_deb_src.sh), dpkg-dev (dpkg-source), cmake,
# ninja-build.

note() { echo "$_ds_tool: $*"; }
die() { echo "$_ds_tool: $*" >&2; exit 1; }

# debian_sources_init TARGET WORK_DIR TOOLCHAIN_FILE COMPILER_PACKAGE
debian_sources_init() {
    _ds_tool="debian_sources/$1"
    work=$(realpath -m "$2")
    [ -f "$3" ] || die "no toolchain file $3"
    _ds_toolchain=$(realpath "$3")
    jobs=${DEBIAN_SOURCES_JOBS:-2}
    local tool
    for tool in apt-get apt-cache dpkg-source cmake ninja; do
        command -v "$tool" >/dev/null || die "$tool is missing (scripts/deps.sh installs what the build needs)"
    done
    mkdir -p "$work/sources"
    # Two configures of one build tree at once would build into the same folders.
    exec 9>"$work/.lock"
    flock 9
    # What every library's build depends on besides its source and its recipe.
    local compiler
    compiler=$(dpkg-query -W -f='${Version}' "$4" 2>/dev/null) || compiler=unknown
    _ds_environment="toolchain=$(sha256sum <"$_ds_toolchain" | cut -c1-16) compiler=$compiler"
}

# The line of a log that says what went wrong: its first error (apt's, CMake's with the line
# after it, a compiler's), else where make or ninja stopped, else its last line.
_ds_first_error() {
    awk '
        more { if ($0 ~ /^[ \t]*$/) next; sub(/^[ \t]+/, ""); said = said " " $0; exit }
        /^E: |^CMake Error|[Ee]rror: / {
            said = $0; if ($0 ~ /^CMake Error/) { more = 1; next } exit
        }
        /^FAILED: |\*\*\* / && stopped == "" { stopped = $0 }
        { last = $0 }
        END { print (said != "" ? said : stopped != "" ? stopped : last) }
    ' "$1" | cut -c 1-240
}

# library_step LOG COMMAND...
library_step() {
    local log=$dir/$1.log step=$1
    shift
    "$@" >"$log" 2>&1 || die "$name: $step failed: $(_ds_first_error "$log") (log: $log)"
}

# Fetches the newest version of PACKAGE that the mirror serves (an older one when it has dropped
# the newest's files, as happens between a security upload and the mirror's next sync) into the
# cache and unpacks it into $dir/source; sets $version. With COPYRIGHT_PACKAGE, a version whose
# Debian tarball alone is missing is unpacked from its upstream tarball (debian_library's
# --upstream-with-copyright-of), after every whole version was tried.
_ds_fetch() {  # PACKAGE VERSIONS [COPYRIGHT_PACKAGE]
    local cache=$work/sources log=$dir/fetch.log failed="" v dsc
    for v in $2; do
        [ -z "$failed" ] || note "$1 $failed could not be fetched ($(_ds_first_error "$log")); trying $v"
        dsc=$cache/${1}_${v#*:}.dsc
        # apt checks the files the cache already holds against the archive's signed index and
        # fetches only what is missing or differs; dpkg-source checks them against the .dsc.
        if (cd "$cache" && apt-get source --download-only -qq "$1=$v") >"$log" 2>&1; then
            [ -f "$dsc" ] || die "apt-get source $1=$v left no $dsc (log: $log)"
            version=$v
            library_step unpack dpkg-source -x "$dsc" "$source"
            return 0
        fi
        failed=$v
    done
    if [ -n "${3:-}" ]; then
        for v in $2; do
            _ds_unpack_upstream "$1" "$v" "$3" && return 0
        done
    fi
    die "$1 $failed could not be fetched: $(_ds_first_error "$log") (log: $log)"
}

# PACKAGE VERSION COPYRIGHT_PACKAGE: the upstream tarball of VERSION (apt left it in the cache,
# checked against the signed index) checked again against the .dsc, unpacked without Debian's
# patches, and debian/copyright from the installed COPYRIGHT_PACKAGE of the same version. Fails
# (returns 1) when any of them is missing or does not match.
_ds_unpack_upstream() {
    local cache=$work/sources v=${2#*:} dsc orig sum installed
    dsc=$cache/${1}_$v.dsc
    [ -f "$dsc" ] || return 1
    orig=$(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
                on && $3 ~ /\.orig\.tar\./ { print $3; exit }' "$dsc")
    [ -n "$orig" ] && [ -f "$cache/$orig" ] || return 1
    sum=$(awk -v f="$orig" '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
                            on && $3 == f { print $1; exit }' "$dsc")
    [ "$(sha256sum <"$cache/$orig" | cut -d' ' -f1)" = "$sum" ] || {
        note "$1 $2: $orig does not match its .dsc"
        return 1
    }
    installed=$(dpkg-query -W -f='${Version}' "$3" 2>/dev/null) || installed=""
    if [ "$installed" != "$2" ]; then
        note "$1 $2: the copyright file must come from $3 $2, but ${installed:-none} is installed"
        return 1
    fi
    [ -f "/usr/share/doc/$3/copyright" ] || return 1
    note "$1 $2: Debian's tarball cannot be fetched; building $orig without Debian's patches," \
        "with the copyright file of the installed $3"
    mkdir -p "$source/debian"
    library_step unpack tar -xf "$cache/$orig" -C "$source" --strip-components=1
    cp "/usr/share/doc/$3/copyright" "$source/debian/copyright"
    version=$2
}

# debian_library NAME SOURCE_PACKAGE "LICENCE_FILES" [--uses LIBRARY]... -- COMMAND [ARGS...]
debian_library() {
    local name=$1 package=$2 licences=$3 uses="" copyright_package=""
    shift 3
    while [ "${1:-}" = --uses ]; do
        [ -f "$work/$2/built" ] || die "$name uses $2, which is not built yet"
        uses+=" $2=$(head -n 1 "$work/$2/built" | sha256sum | cut -c1-16)"
        shift 2
    done
    if [ "${1:-}" = --upstream-with-copyright-of ]; then
        copyright_package=$2
        shift 2
    fi
    [ "${1:-}" = -- ] && [ $# -ge 2 ] || die "debian_library $name: no -- COMMAND"
    shift
    local dir=$work/$name
    local source=$dir/source prefix=$dir/prefix stamp=$dir/built

    # The versions apt knows, newest first; the cache holds while the newest is the same.
    local known versions
    known=$(apt-cache showsrc "$package" 2>&1) || true
    versions=$(sed -n 's/^Version: //p' <<<"$known" | sort -Vru)
    [ -n "$versions" ] || die "apt knows no source of $package ($(grep -m 1 '^[EW]: ' <<<"$known" ||
        echo "no Version")): run scripts/enable_deb_src.sh as root"
    local recipe
    recipe=$({
        printf '%s\n' "$licences" "$copyright_package" "$@"
        declare -f debian_library _ds_fetch _ds_unpack_upstream library_step cmake_library "$1" || true
    } | sha256sum | cut -c1-16)
    local key="newest=${versions%%$'\n'*} recipe=$recipe $_ds_environment$uses"
    if [ -d "$prefix" ] && [ -d "$source" ] && [ -f "$stamp" ] && [ "$(head -n 1 "$stamp")" = "$key" ]; then
        note "$name $(sed -n 2p "$stamp") is up to date in $prefix"
        return 0
    fi

    local started=$SECONDS version
    rm -rf "$dir" "$work/licenses/$name"
    mkdir -p "$dir"
    _ds_fetch "$package" "$versions" "$copyright_package"
    (cd "$source" && "$@")

    local out=$work/licenses/$name file
    mkdir -p "$out"
    for file in debian/copyright $licences; do
        [ -f "$source/$file" ] || die "$name: $package $version has no $file, its licence"
    done
    cp "$source/debian/copyright" "$out/debian-copyright"
    for file in $licences; do
        cp "$source/$file" "$out/"
    done

    printf '%s\n%s\n' "$key" "$version" >"$stamp"
    note "$name $version built in $((SECONDS - started)) s into $prefix"
}

# cmake_library CMAKE_OPTIONS...
cmake_library() {
    library_step configure cmake -S "$source" -B "$dir/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$_ds_toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF \
        "$@"
    library_step build nice cmake --build "$dir/build" -j "$jobs"
    library_step install cmake --install "$dir/build"
}

# library_version NAME
library_version() {
    sed -n 2p "$work/$1/built"
}
