#!/usr/bin/env bash
# `cmake --install` into a fresh prefix puts there exactly the programs, one valid menu entry
# per program and its icon in every size, its manual page and AppStream metadata, the suite's
# manual page, the copyright file, the changelog and the user's guide, the manual pages and the
# guide translated; each entry agrees with its program: Exec names the
# installed program, Name is its English title with its Romanian name beside it, Terminal is true exactly when
# it talks on the console, Icon is found in the hicolor theme at the size of its folder.
# (What the pages and the metadata say is checked by shipped_texts_test.py.)
# Environment: BUILD_DIR (the configured and built tree), DEMO_NAMES (space separated),
# APPSTREAM_ID_PREFIX (the prefix of the AppStream IDs).
set -euo pipefail
: "${BUILD_DIR:?}" "${DEMO_NAMES:?}" "${APPSTREAM_ID_PREFIX:?}"
read -r -a names <<<"$DEMO_NAMES"
# shellcheck source=tests/support/program_table.sh
source "$(dirname "$0")/../support/program_table.sh"
program_table_read "$BUILD_DIR/programs.tsv" title || { echo "no programs in $BUILD_DIR/programs.tsv" >&2; exit 1; }
sizes=(48 128 256)
read -r -a man_languages <<<"$(sed -n 's/^\[po4a_langs\] *//p' "$(dirname "$0")/../../po/man/po4a.cfg")"
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is missing: install desktop-file-utils" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$BUILD_DIR" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; exit 1; }

# Everything installed is expected, and everything expected is installed.
{
  for name in "${names[@]}"; do
    echo "bin/$name"
    echo "share/applications/geometry-demos-$name.desktop"
    for size in "${sizes[@]}"; do echo "share/icons/hicolor/${size}x$size/apps/geometry-demos-$name.png"; done
    echo "share/man/man1/$name.1.gz"
    echo "share/metainfo/$APPSTREAM_ID_PREFIX.$name.metainfo.xml"
  done
  echo "share/man/man7/geometry-demos.7.gz"
  echo "share/doc/geometry-demos/copyright"
  echo "share/doc/geometry-demos/changelog.gz"
  echo "share/doc/geometry-demos/guide.md"
  # The translated manual pages and guide, in each language of po/man/po4a.cfg.
  for lang in "${man_languages[@]}"; do
    for name in "${names[@]}"; do echo "share/man/$lang/man1/$name.1.gz"; done
    echo "share/man/$lang/man7/geometry-demos.7.gz"
    echo "share/doc/geometry-demos/guide.$lang.md"
  done
} | sort >"$tmp/expected"
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$tmp/installed"
if ! diff -u "$tmp/expected" "$tmp/installed" >"$tmp/diff"; then
  fail "installed files differ from the expected ones (- expected, + installed):"
  cat "$tmp/diff" >&2
fi

# KEY of a desktop entry's [Desktop Entry] group.
entry_value() {  # FILE KEY
  awk -v key="$2" '/^\[/ { group = $0 } group == "[Desktop Entry]" && index($0, key "=") == 1 {
    print substr($0, length(key) + 2); exit }' "$1"
}

# Width and height of a PNG, from its header.
png_size() {  # FILE
  local sig
  sig=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  [[ $sig == 89504e470d0a1a0a ]] || { echo "not-a-png"; return; }
  od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4) "x" ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }'
}

for name in "${names[@]}"; do
  entry=$prefix/share/applications/geometry-demos-$name.desktop
  [[ -f $entry ]] || continue  # reported above
  if ! desktop-file-validate "$entry" >"$tmp/validate" 2>&1 || [[ -s $tmp/validate ]]; then
    fail "$name: desktop-file-validate does not pass the entry without remarks:"
    cat "$tmp/validate" >&2
  fi

  exec_line=$(entry_value "$entry" Exec)
  program=${exec_line%% *}
  [[ -x $prefix/bin/$program && $program == "$name" ]] || fail "$name: Exec=$exec_line does not start the installed $name"

  icon=$(entry_value "$entry" Icon)
  for size in "${sizes[@]}"; do
    file=$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png
    if [[ ! -f $file ]]; then
      fail "$name: Icon=$icon has no ${size}x$size picture in the hicolor theme"
    elif [[ $(png_size "$file") != "${size}x$size" ]]; then
      fail "$name: $file is $(png_size "$file"), not ${size}x$size"
    fi
  done

  # The installed program, run headless until its first wait for input (exit code 3), tells
  # its caption through the trace and whether it uses the console through its output.
  code=0
  printf '1\n1\n' | GFX_BACKEND=headless GFX_SEED=1 GFX_TRACE="$tmp/$name.trace" \
    "$prefix/bin/$name" >"$tmp/$name.out" 2>"$tmp/$name.err" || code=$?
  if [[ $code != 3 ]]; then
    fail "$name: the installed program ended with exit code $code, not 3 (no more input)"
    cat "$tmp/$name.err" >&2
    continue
  fi
  # Name is the table's English title, and po/ro.po gave the Romanian name and comment.
  [[ $(entry_value "$entry" Name) == "${PROGRAM_TITLE[$name]}" ]] ||
    fail "$name: Name=$(entry_value "$entry" Name) is not the table's title '${PROGRAM_TITLE[$name]}'"
  for key in 'Name[ro]' 'Comment[ro]'; do
    [[ -n $(entry_value "$entry" "$key") ]] || fail "$name: the entry has no $key"
  done
  terminal=false
  [[ -s $tmp/$name.out ]] && terminal=true
  [[ $(entry_value "$entry" Terminal) == "$terminal" ]] ||
    fail "$name: Terminal=$(entry_value "$entry" Terminal), but the program $([[ $terminal == true ]] && echo writes to || echo does not use) the console"
done

[[ $failures -eq 0 ]] || { echo "$failures failures" >&2; exit 1; }
echo "installed: ${#names[@]} programs, their menu entries, icons, manual pages and metadata"
