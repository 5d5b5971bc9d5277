#!/usr/bin/env bash
# The committed menu icons are what scripts/make_icons.sh makes from the README pictures now:
# a picture regenerated without its icons fails here.
# Environment: SOURCE_DIR (the project's top).
set -euo pipefail
: "${SOURCE_DIR:?}"
committed=$SOURCE_DIR/packaging/icons
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$SOURCE_DIR/scripts/make_icons.sh" "$tmp" >/dev/null

(cd "$committed" && find . -type f | sort) >"$tmp/committed.list"
(cd "$tmp" && find . -name '*.png' | sort) >"$tmp/made.list"
if ! diff -u "$tmp/made.list" "$tmp/committed.list" >&2; then
  echo "FAIL: the committed icons are not the set scripts/make_icons.sh makes (- made, + committed)" >&2
  exit 1
fi
failures=0
while read -r icon; do
  # compare prints the number of differing pixels on standard error.
  differing=$(compare -metric AE "$tmp/$icon" "$committed/$icon" null: 2>&1 || true)
  if [[ $differing != 0 ]]; then
    echo "FAIL: packaging/icons/${icon#./} differs from what scripts/make_icons.sh makes ($differing pixels)" >&2
    failures=$((failures + 1))
  fi
done <"$tmp/made.list"
[[ $failures -eq 0 ]] || { echo "run scripts/make_icons.sh and commit the icons" >&2; exit 1; }
echo "icons current: $(wc -l <"$tmp/made.list") files"
