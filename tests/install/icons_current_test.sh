#!/usr/bin/env bash
# The committed menu icons are what cmake/make_icons.sh makes from the README pictures now, one
# set for each program of the table and no other: a picture regenerated without its icons fails
# here.
# Environment: SOURCE_DIR (the project's top), DEMO_NAMES (space separated).
set -euo pipefail
: "${SOURCE_DIR:?}" "${DEMO_NAMES:?}"
read -r -a names <<<"$DEMO_NAMES"
committed=$SOURCE_DIR/packaging/icons
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$SOURCE_DIR/cmake/make_icons.sh" "$tmp" "${names[@]}" >/dev/null

(cd "$committed" && find . -type f | sort) >"$tmp/committed.list"
(cd "$tmp" && find . -name '*.png' | sort) >"$tmp/made.list"
if ! diff -u "$tmp/made.list" "$tmp/committed.list" >&2; then
  echo "FAIL: the committed icons are not the set cmake/make_icons.sh makes (- made, + committed)" >&2
  exit 1
fi
failures=0
while read -r icon; do
  # compare prints the number of differing pixels on standard error.
  differing=$(compare -metric AE "$tmp/$icon" "$committed/$icon" null: 2>&1 || true)
  if [[ $differing != 0 ]]; then
    echo "FAIL: packaging/icons/${icon#./} differs from what cmake/make_icons.sh makes ($differing pixels)" >&2
    failures=$((failures + 1))
  fi
done <"$tmp/made.list"
[[ $failures -eq 0 ]] || { echo "build the target icons and commit the icons" >&2; exit 1; }
echo "icons current: $(wc -l <"$tmp/made.list") files"
