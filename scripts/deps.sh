#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when some are missing.
# Usage: scripts/deps.sh [build|test|package|web|hub|windows|all]
#   build  compile, run and package the desktop programs and the hub (libpq-dev: its
#          PostgreSQL store; libnats-dev: the bus of its nodes; dpkg-dev and file are what CPack asks
#          for the Debian package's library dependencies; python3 writes the manual pages and
#          the AppStream metadata; gettext's msgfmt writes the translations into the menu entries,
#          the metadata and the hub's catalogs and compiles the programs' English texts, in every
#          build; po4a translates the manual pages and the guide)
#   test   also the desktop's test tools (appstream, man-db and groff-base check the metadata
#          and the manual pages; zbarimg scans the hub's QR codes, rsvg-convert draws its SVG;
#          python3-websocket drives demos-hub in its tests, unzip tests the class's zip,
#          postgresql-15 is the throwaway server the hub's PostgreSQL store is tested against;
#          nats-server and nginx: the hub's nodes tested behind a load balancer)
#   package  also lintian, which scripts/check_package.sh runs on the package
#   web    the browser build: emscripten, and Debian's sources of FreeType, zlib and libpng
#          (dpkg-dev, a deb-src entry, see scripts/enable_deb_src.sh)
#   hub    the class hub (./demo class): the desktop build (Boost's headers for its HTTP and
#          WebSockets among them) and the browser build of the site it serves
#   windows  the Windows build (mingw-w64 with posix threads, zlib for it, Debian's sources of
#          SDL2, FreeType and libpng: dpkg-dev and a deb-src entry), its installer (nsis; gettext's
#          msgfmt for its Romanian texts; po4a for the Romanian guide in the zip), and
#          Wine to test it under Xvfb; for the class hub Debian's sources of SQLite (tcl makes its
#          amalgamation), libsodium (autoconf, automake, libtool: its configure script is made
#          as Debian's build makes it), qrencode (libqrencode4's copyright file stands in for
#          the Debian tarball the mirror lacks) and libzip, Boost's headers (libboost-dev), and
#          GoogleTest's source (googletest) for the hub's unit tests under Wine
#   all    everything ./test uses: desktop, tests, the browser build and the browsers to test it in,
#          the Windows build and Wine
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
build_pkgs=(g++ cmake ninja-build pkg-config gettext libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev
            fontconfig fonts-liberation libpng-dev libsqlite3-dev libsodium-dev libqrencode-dev libzip-dev
            libboost-dev libpq-dev libnats-dev dpkg-dev file python3 po4a)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils x11-xkb-utils clang
           libclang-rt-14-dev libsdl2-gfx-dev desktop-file-utils appstream man-db groff-base
           zbar-tools librsvg2-bin python3-websocket unzip postgresql-15 nats-server nginx)
package_pkgs=(lintian)
web_pkgs=(emscripten cmake ninja-build python3 dpkg-dev fonts-liberation gettext)
# The browser tests' engines: Chromium, Firefox ESR (driven over WebDriver BiDi through
# python3-websocket) and WebKitGTK (its WebDriver and MiniBrowser), the last two on Xvfb with
# xdotool for WebKit's pointer and xclip for the clipboard.
browser_pkgs=(chromium chromium-driver python3-selenium firefox-esr python3-websocket
              webkit2gtk-driver xvfb xdotool xclip)
windows_pkgs=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev cmake ninja-build dpkg-dev fonts-liberation
              python3 gettext po4a nsis wine wine64 xvfb xdotool x11-utils imagemagick unzip
              tcl autoconf automake libtool libboost-dev libqrencode4 googletest)
case $what in
  build) pkgs=("${build_pkgs[@]}") ;;
  test) pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  package) pkgs=("${build_pkgs[@]}" "${package_pkgs[@]}") ;;
  web) pkgs=("${web_pkgs[@]}") ;;
  hub) pkgs=("${build_pkgs[@]}" "${web_pkgs[@]}") ;;
  windows) pkgs=("${windows_pkgs[@]}") ;;
  all) pkgs=("${build_pkgs[@]}" "${test_pkgs[@]}" "${web_pkgs[@]}" "${browser_pkgs[@]}" "${windows_pkgs[@]}") ;;
  *) echo "usage: scripts/deps.sh [build|test|package|web|hub|windows|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  sudo sh -c '$cmd'" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser tests talk to Chromium's driver at "localhost": a minimal system may lack the name.
if [ "$what" = all ] && ! getent hosts localhost >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "the name localhost does not resolve; as root, add to /etc/hosts: 127.0.0.1 localhost" >&2
    exit 1
  fi
  echo "127.0.0.1 localhost" >>/etc/hosts
  echo "Added localhost to /etc/hosts" >&2
fi

# The browser and Windows builds compile libraries from Debian's source packages: apt must know
# their sources.
if [ "$what" = web ] || [ "$what" = hub ] || [ "$what" = windows ] || [ "$what" = all ]; then
  # Read whole before grep looks: grep -q stopping early would end apt-cache with SIGPIPE, which
  # pipefail turns into a failure, and the sources would be added again on every call.
  if ! grep -q '^Version:' <<<"$(apt-cache showsrc freetype 2>/dev/null)"; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "apt knows no source packages; as root, run: scripts/enable_deb_src.sh" >&2
      exit 1
    fi
    scripts/enable_deb_src.sh >&2
  fi
fi
