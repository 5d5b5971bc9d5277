#!/usr/bin/env bash
# Proves the Debian package on a new Debian machine: builds it, checks it with lintian, takes away
# every package the build brought, installs the .deb with apt (so its Depends alone must bring
# what the programs need), and checks what is installed:
#   - lintian finds no error and no warning in the package (its remarks of the info and pedantic
#     kinds are shown, not failed on);
#   - the ten programs are in /usr/bin and find all their shared libraries;
#   - each, run headless on its README picture's script, ends with exit code 0 and draws exactly
#     the README picture (so the fonts are found too);
#   - every menu entry validates, starts an installed program and has its icon;
#   - every program has a manual page that man finds and renders without a warning, in English and
#     in each language of po/man/po4a.cfg (man -L ro), and its AppStream metadata validates
#     (appstreamcli, no error, no warning);
#   - the copyright file and the changelog are in /usr/share/doc/geometry-demos;
#   - bezier_eight opens a real window under Xvfb, with the window class its entry names, shows
#     the picture the headless run draws, and ends with exit code 0 on a key;
#   - when the build makes the class hub: demos-hub with its manual page, the site (the web
#     preset's, built first) in /usr/share/geometry-demos/site, and demos-hub.service, which
#     systemd-analyze verifies, runs the hub as a user of its own with its store in
#     /var/lib/geometry-demos-hub, and is not enabled; the installed hub, started as the unit's
#     command line says (but on 127.0.0.1, any port, a fresh data folder, as nobody), serves the
#     site's index page as it is in the package;
#   - the package removes cleanly.
# It installs and removes packages system-wide: run it as root on a throwaway machine, e.g.
#   ../shared/tools/fresh-debian.sh scripts/check_package.sh
# where it takes five to six minutes on two cores (most of it apt, the build and lintian).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ "$(id -u)" -eq 0 ] || { echo "check_package.sh installs packages: run it as root, on a throwaway machine" >&2; exit 2; }
export DEBIAN_FRONTEND=noninteractive
start=$SECONDS
step() { echo "== $* ($((SECONDS - start)) s)"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
installed_packages() { dpkg-query -W -f='${db:Status-Status} ${Package}\n' | awk '$1 == "installed" { print $2 }' | sort; }
apt_install() { apt-get install -y -qq --no-install-recommends "$@" >/dev/null; }

step "building the package"
installed_packages >/tmp/packages.before
apt-get update -qq
scripts/deps.sh package
cmake --preset release >/dev/null
# The programs as the build's table lists them.
table=$root/build/release/programs.tsv
# shellcheck source=tests/support/program_table.sh
source "$root/tests/support/program_table.sh"
program_table_read "$table" || fail "no programs from $table"
programs=("${PROGRAMS[@]}")
# The class hub's package holds the site it serves: the browser build's, made first.
hub=0
if ninja -C build/release -t targets all | grep -q '^demos-hub:'; then
  hub=1
  scripts/deps.sh web
  cmake --preset web >/dev/null
  cmake --build --preset web -j "${JOBS:-2}" >/tmp/web.log || { tail -n 30 /tmp/web.log >&2; fail "the site did not build"; }
fi
cmake --build --preset release -j "${JOBS:-2}" --target package >/tmp/package.log ||
  { tail -n 30 /tmp/package.log >&2; fail "the package did not build"; }
debs=(build/release/geometry-demos_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "expected one build/release/geometry-demos_*.deb, found: ${debs[*]}"; fi
deb=${debs[0]}
dpkg-deb -I "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Section\|Installed-Size\): /  \1: /p'

# The package holds the programs, their menu entries, icons, manual pages and metadata, the
# copyright file and the changelog, nothing else.
id_prefix=$(sed -n 's/^DEMOS_APPSTREAM_ID_PREFIX:STRING=//p' build/release/CMakeCache.txt)
# The languages of the manual pages (po4a) and of the hub's catalogs (gettext).
read -r -a man_languages <<<"$(sed -n 's/^\[po4a_langs\] *//p' po/man/po4a.cfg)"
read -r -a po_languages <<<"$(grep -v '^#' po/LINGUAS | tr '\n' ' ')"
[ -n "$id_prefix" ] || fail "build/release/CMakeCache.txt names no DEMOS_APPSTREAM_ID_PREFIX"
{
  for name in "${programs[@]}"; do
    echo "./usr/bin/$name"
    echo "./usr/share/applications/geometry-demos-$name.desktop"
    for size in 48 128 256; do echo "./usr/share/icons/hicolor/${size}x$size/apps/geometry-demos-$name.png"; done
    echo "./usr/share/man/man1/$name.1.gz"
    echo "./usr/share/metainfo/$id_prefix.$name.metainfo.xml"
  done
  echo "./usr/share/man/man7/geometry-demos.7.gz"
  echo "./usr/share/doc/geometry-demos/copyright"
  echo "./usr/share/doc/geometry-demos/changelog.gz"
  echo "./usr/share/doc/geometry-demos/guide.md"
  for lang in "${man_languages[@]}"; do
    for name in "${programs[@]}"; do echo "./usr/share/man/$lang/man1/$name.1.gz"; done
    echo "./usr/share/man/$lang/man7/geometry-demos.7.gz"
    echo "./usr/share/doc/geometry-demos/guide.$lang.md"
  done
  if [ "$hub" = 1 ]; then
    for lang in "${po_languages[@]}"; do echo "./usr/share/locale/$lang/LC_MESSAGES/geometry-demos.mo"; done
    echo "./usr/bin/demos-hub"
    echo "./usr/share/man/man1/demos-hub.1.gz"
    echo "./lib/systemd/system/demos-hub.service"
    echo "./usr/share/lintian/overrides/geometry-demos"
    (cd build/web/site && find . -type f) | sed 's|^\./|./usr/share/geometry-demos/site/|'
  fi
} | sort >/tmp/files.expected
# The whole name after dpkg-deb's five columns: a name of the site's may hold spaces.
dpkg-deb -c "$deb" | sed -E 's/^(\S+\s+){5}//' | grep -v '/$' | sort >/tmp/files.packaged
diff -u /tmp/files.expected /tmp/files.packaged >&2 || fail "the package's files are not the expected ones (- expected, + packaged)"

step "lintian"
# Errors and warnings fail; infos and pedantic remarks are shown, so that a new one is seen.
code=0
remarks=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) || code=$?
grep -v '^running with root privileges' <<<"$remarks" | sed 's/^/  /' >&2 || true
[ "$code" -eq 0 ] || fail "lintian finds errors or warnings in $deb (above)"
echo "  no error, no warning"

step "removing every package the build brought"
installed_packages >/tmp/packages.built
comm -13 /tmp/packages.before /tmp/packages.built >/tmp/packages.added
xargs -r apt-get purge -y -qq </tmp/packages.added >/dev/null
apt-get autoremove --purge -y -qq >/dev/null
for p in libsdl2-2.0-0 libfreetype6 fonts-liberation libpng16-16 libx11-6; do
  if dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
    if grep -qx "$p" /tmp/packages.before; then
      echo "note: $p was installed before this script ran, so the Depends of the package are not fully proven here" >&2
    else
      fail "$p is still installed after the build packages were removed"
    fi
  fi
done

step "installing $deb"
apt-get install -y -qq "./$deb" >/tmp/install.log || { cat /tmp/install.log >&2; fail "apt-get install ./$deb"; }

step "running the installed programs headless"
for name in "${programs[@]}"; do
  [ -x "/usr/bin/$name" ] || fail "/usr/bin/$name is not installed"
  missing=$(ldd "/usr/bin/$name" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$name: shared libraries not found: $missing"
  out=$(mktemp -d)
  seed=1
  [ -f "docs/pictures/$name.seed" ] && seed=$(cat "docs/pictures/$name.seed")
  stdin=/dev/null
  [ -f "docs/pictures/$name.stdin" ] && stdin=docs/pictures/$name.stdin
  code=0
  GFX_BACKEND=headless GFX_SCRIPT=docs/pictures/$name.script GFX_SEED=$seed GFX_PNG_DIR=$out \
    GFX_PNG_FRAMES=end "/usr/bin/$name" <"$stdin" >/dev/null 2>"$out/stderr" || code=$?
  [ "$code" -eq 0 ] || { cat "$out/stderr" >&2; fail "$name ended with exit code $code"; }
  [ -s "$out/end.png" ] || fail "$name drew no picture"
  cmp -s "$out/end.png" "docs/pictures/$name.png" || fail "$name did not draw docs/pictures/$name.png"
  echo "  $name: exit code 0, the README picture"
  rm -rf "$out"
done

if [ "$hub" = 1 ]; then
  step "the class hub and its systemd unit"
  missing=$(ldd /usr/bin/demos-hub | grep 'not found' || true)
  [ -z "$missing" ] || fail "demos-hub: shared libraries not found: $missing"
  unit=/lib/systemd/system/demos-hub.service
  [ -f "$unit" ] || fail "no $unit"
  # Installed, not enabled: installing the demos does not start serving a network.
  enabled=$(find /etc/systemd/system -name demos-hub.service 2>/dev/null || true)
  [ -z "$enabled" ] || fail "demos-hub.service is enabled by the package: $enabled"
  for line in DynamicUser=yes StateDirectory=geometry-demos-hub StateDirectoryMode=0700 \
    "ExecStart=/usr/bin/demos-hub --data /var/lib/geometry-demos-hub --site /usr/share/geometry-demos/site"; do
    grep -qxF "$line" "$unit" || fail "$unit lacks the line $line"
  done
  [ -f /usr/share/geometry-demos/site/index.html ] || fail "the site is not in /usr/share/geometry-demos/site"
  # The unit's command line as the unit runs it, but where a check can reach it: as nobody, on
  # 127.0.0.1 at any free port, with a fresh data folder.
  data=$(mktemp -d)
  chown nobody "$data"
  runuser -u nobody -- /usr/bin/demos-hub --data "$data/hub" --site /usr/share/geometry-demos/site \
    --host 127.0.0.1 --port 0 >"$data/out" 2>"$data/err" &
  hub_pid=$!
  port=""
  for ((i = 0; i < 100; i++)); do
    port=$(sed -n 's/^demos-hub: serving on port \([0-9]*\);.*/\1/p' "$data/out")
    [ -n "$port" ] && break
    kill -0 "$hub_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$data/out" "$data/err" >&2; kill "$hub_pid" 2>/dev/null; fail "the installed demos-hub did not start"; }
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /index.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
  # The body after the header's empty line, exactly the packaged page.
  sed '1,/^\r$/d' <&3 >"$data/index.html"
  exec 3<&-
  kill "$hub_pid"
  wait "$hub_pid" || true
  cmp -s "$data/index.html" /usr/share/geometry-demos/site/index.html ||
    fail "the installed demos-hub did not serve the site's index.html"
  [ -f "$data/hub/hub.sqlite" ] || fail "the installed demos-hub made no store in $data/hub"
  rm -rf "$data"
  echo "  demos-hub serves the packaged site; the unit is installed and not enabled"
fi

step "checking the menu entries and icons"
# The tools come after the headless runs, so that none of their dependencies could have stood in
# for one the package forgot.
apt_install desktop-file-utils xvfb xdotool x11-utils imagemagick appstream man-db systemd
for name in "${programs[@]}"; do
  entry=/usr/share/applications/geometry-demos-$name.desktop
  [ -f "$entry" ] || fail "no menu entry $entry"
  remarks=$(desktop-file-validate "$entry" 2>&1) || fail "$entry does not validate: $remarks"
  [ -z "$remarks" ] || fail "$entry: $remarks"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ "$(command -v "$exec_name")" = "/usr/bin/$name" ] || fail "$entry: Exec=$exec_name is not /usr/bin/$name"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  for size in 48 128 256; do
    [ -s "/usr/share/icons/hicolor/${size}x$size/apps/$icon.png" ] || fail "$entry: no ${size}x$size icon $icon"
  done
done
echo "  ${#programs[@]} entries validate, start installed programs and have their icons"

step "checking the manual pages, the metadata and the copyright"
for name in "${programs[@]}"; do
  [ "$(man -w "$name" 2>&1)" = "/usr/share/man/man1/$name.1.gz" ] || fail "man finds no page for $name: $(man -w "$name" 2>&1)"
  warnings=$(LC_ALL=C.UTF-8 man --warnings "$name" 2>&1 >/dev/null) || fail "man $name: $warnings"
  [ -z "$warnings" ] || fail "man $name warns: $warnings"
  [[ $(LC_ALL=C.UTF-8 MANWIDTH=200 man "$name" 2>/dev/null) =~ (^|$'\n')NAME ]] || fail "man $name shows no NAME section"
  metainfo=/usr/share/metainfo/$id_prefix.$name.metainfo.xml
  remarks=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || fail "$metainfo does not validate: $remarks"
  if grep -Eq '^\s*[EW]: ' <<<"$remarks"; then fail "$metainfo: $remarks"; fi
done
[ "$(man -w 7 geometry-demos 2>&1)" = /usr/share/man/man7/geometry-demos.7.gz ] || fail "man finds no geometry-demos(7)"
# The translated pages, as a reader of their language asks for them.
for lang in "${man_languages[@]}"; do
  for name in "${programs[@]}"; do
    [ "$(man -L "$lang" -w "$name" 2>&1)" = "/usr/share/man/$lang/man1/$name.1.gz" ] ||
      fail "man -L $lang finds no page for $name: $(man -L "$lang" -w "$name" 2>&1)"
    warnings=$(LC_ALL=C.UTF-8 man -L "$lang" --warnings "$name" 2>&1 >/dev/null) || fail "man -L $lang $name: $warnings"
    [ -z "$warnings" ] || fail "man -L $lang $name warns: $warnings"
  done
done
if [ "$hub" = 1 ]; then
  warnings=$(LC_ALL=C.UTF-8 man --warnings demos-hub 2>&1 >/dev/null) || fail "man demos-hub: $warnings"
  [ -z "$warnings" ] || fail "man demos-hub warns: $warnings"
  # The unit as systemd reads it: its keys, its command's file, its man page.
  # What it says of other units (a chroot's missing ones) is shown, not failed on.
  remarks=$(systemd-analyze verify /lib/systemd/system/demos-hub.service 2>&1) ||
    fail "systemd-analyze finds faults in demos-hub.service: $remarks"
  if grep -q 'demos-hub' <<<"$remarks"; then fail "demos-hub.service: $remarks"; fi
  [ -z "$remarks" ] || echo "  systemd-analyze on other units: $remarks"
fi
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' /usr/share/doc/geometry-demos/copyright ||
  fail "/usr/share/doc/geometry-demos/copyright is not in Debian's machine-readable format"
echo "  ${#programs[@]} manual pages (and their translations: ${man_languages[*]}) render without warnings, ${#programs[@]} metainfo files validate"

step "bezier_eight in a window under Xvfb"
# bezier_eight starts on a fixed picture: the window must show what the headless run draws once
# it has shown a frame (a key in the first frame would end it before that).
expected=$(mktemp -d)
printf '0 0 0 x2\n0 0 0 : 27\n' >"$expected/script"
GFX_BACKEND=headless GFX_SCRIPT=$expected/script GFX_PNG_DIR=$expected GFX_PNG_FRAMES=end /usr/bin/bezier_eight
export DEMO_BIN_DIR=/usr/bin DEMO_PROGRAMS=$table
# shellcheck source=tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"
x_start_xvfb
e2e_launch bezier_eight
win=$(x_wait_window "${PROGRAM_CAPTION[bezier_eight]}")
x_expect_size "$win" 800 600
wm_class=$(xprop -id "$win" WM_CLASS | sed -n 's/.*= "\([^"]*\)", "\([^"]*\)"$/\2/p')
x_expect_eq "$wm_class" "$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/geometry-demos-bezier_eight.desktop)" \
  "the window's class beside the entry's StartupWMClass"
shot=$X_TMP/window.png
for ((i = 0; i < 100; i++)); do
  x_screenshot "$win" "$shot"
  differing=$(compare -metric AE "$shot" "$expected/end.png" null: 2>&1 || true)
  [ "$differing" = 0 ] && break
  sleep 0.1
done
[ "$differing" = 0 ] || x_fail "the window differs from the headless picture in $differing pixels"
x_key q
x_wait_exit 10
x_expect_eq "$X_EXIT" 0 "exit code of bezier_eight"
echo "  window 800 x 600, class $wm_class, the headless picture, exit code 0"

step "removing the package"
apt-get purge -y -qq geometry-demos >/dev/null
pages=("${programs[@]/#//usr/share/man/man1/}")
left=$(ls -d "${programs[@]/#//usr/bin/}" /usr/share/applications/geometry-demos-* /usr/share/icons/hicolor/*/apps/geometry-demos-* \
  "${pages[@]/%/.1.gz}" /usr/share/man/man7/geometry-demos.7.gz "/usr/share/metainfo/$id_prefix".* \
  /usr/share/doc/geometry-demos /usr/bin/demos-hub /usr/share/man/man1/demos-hub.1.gz \
  /lib/systemd/system/demos-hub.service /usr/share/geometry-demos /usr/share/lintian/overrides/geometry-demos \
  /usr/share/man/*/man1/bezier_curve.1.gz /usr/share/locale/*/LC_MESSAGES/geometry-demos.mo \
  2>/dev/null || true)
[ -z "$left" ] || fail "left behind after removal: $left"

step "the package installs, runs and removes cleanly"
