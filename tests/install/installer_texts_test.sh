#!/usr/bin/env bash
# The Windows installer speaks the languages of po/LINGUAS: CPack's NSIS generator, given the
# template packaging/windows/installer_texts.py writes (as cmake/windows.cmake hands it over), makes
# an installer with makensis whose script has English and Romanian Modern UI pages and the
# installer's own texts in both, from po/ro.po; the hub's shortcut is made under the installation's
# language and removed under every language's name.
# Environment: SOURCE_DIR (the checkout).
set -euo pipefail
: "${SOURCE_DIR:?}"
command -v makensis >/dev/null || { echo "makensis is missing: apt-get install nsis" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/src"
cat >"$tmp/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(installer_texts NONE)
file(WRITE ${CMAKE_BINARY_DIR}/a.txt "a")
install(FILES ${CMAKE_BINARY_DIR}/a.txt DESTINATION .)
execute_process(COMMAND python3 ${SOURCE_DIR}/packaging/windows/installer_texts.py
  ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in ${CMAKE_BINARY_DIR}/nsis ${SOURCE_DIR}/po
  COMMAND_ERROR_IS_FATAL ANY)
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis)
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME geometry-demos)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_PACKAGE_NAME "Geometry demos")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_NSIS_CREATE_ICONS_EXTRA "CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\$(DEMOS_HUB_SHORTCUT).lnk' '$SYSDIR\\cmd.exe'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "!insertmacro DEMOS_DELETE_HUB_SHORTCUTS")
include(CPack)
CMAKE
cmake -S "$tmp/src" -B "$tmp/build" -DSOURCE_DIR="$SOURCE_DIR" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; exit 1; }
(cd "$tmp/build" && cpack >"$tmp/log" 2>&1) || { cat "$tmp/log" >&2; exit 1; }
ls "$tmp/build"/geometry-demos-1.0.0-*.exe >/dev/null || { echo "FAIL: no installer" >&2; exit 1; }
nsi=$(echo "$tmp/build"/_CPack_Packages/*/NSIS/project.nsi)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
languages=$(sed -n 's/^ *!insertmacro MUI_LANGUAGE "\(.*\)"$/\1/p' "$nsi" | tr '\n' ' ')
[[ $languages == "English Romanian " ]] || fail "the installer's languages are '$languages', not English and Romanian"
# Each text in both languages, the Romanian one po/ro.po's (the package's name put in).
expect() {  # NAME LANG TEXT
  grep -qxF "LangString $1 \${LANG_$2} \"$3\"" "$nsi" || fail "no $2 $1: \"$3\""
}
expect DEMOS_ALREADY_INSTALLED ENGLISH 'Geometry demos is already installed.$\n$\nDo you want to uninstall the old version before installing the new one?'
expect DEMOS_ALREADY_INSTALLED ROMANIAN 'Geometry demos este deja instalat.$\n$\nDoriți să dezinstalați versiunea veche înainte de a o instala pe cea nouă?'
expect DEMOS_UNINSTALL_FAILED ROMANIAN 'Dezinstalarea a eșuat.'
expect DEMOS_HUB_SHORTCUT ROMANIAN 'Nodul clasei'
# The template's English texts are gone in favour of the LangStrings.
grep -q 'is already installed. \$\\n' "$nsi" && fail "the template's English question is left"
grep -q '"\$(DEMOS_ALREADY_INSTALLED)"' "$nsi" || fail "the question does not use its LangString"
for name in 'Class hub' 'Nodul clasei'; do
  grep -qF "Delete \"\$SMPROGRAMS\\\$MUI_TEMP\\$name.lnk\"" "$nsi" || fail "the uninstaller does not remove '$name.lnk'"
done
[[ $failures -eq 0 ]] || exit 1
echo "the installer speaks $languages"
