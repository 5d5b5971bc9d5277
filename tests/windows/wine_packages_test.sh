#!/usr/bin/env bash
# The Windows packages as a user gets them (cmake --build --preset windows --target package):
#  - each .exe: only Windows' own DLLs, the window subsystem unless the table says it talks on the
#    console, its icon, and version information with its caption as the description;
#  - the zip: the ten programs, the fonts folder, README.txt, the user's guide in English and
#    Romanian (guide.md, guide.ro.md) and the licence of every part;
#    unpacked into a folder named with letters outside every Windows code page, a program finds
#    its fonts there and draws the Linux build's picture;
#  - the installer, silent (/S): the programs, and a Start-menu folder with a shortcut to each,
#    named by its caption; an installed program draws the Linux build's picture; its uninstaller,
#    silent too, leaves no file, shortcut or registry key behind;
#  - once the build makes the class hub: demos-hub.exe (console subsystem, Windows' DLLs only)
#    and its site in both packages, the "Class hub" shortcut (a Command Prompt that runs it on
#    the installed site), and the unpacked hub serving its site's index page on 127.0.0.1.
#
# Environment: WIN_BUILD_DIR (the windows build folder), DEMO_BIN_DIR, DEMO_PROGRAMS, WIN_SESSION.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"
build=${WIN_BUILD_DIR:-$root/build/windows}
linux_bin=${DEMO_BIN_DIR:?DEMO_BIN_DIR names the Linux programs}
program_table_read "${DEMO_PROGRAMS:?DEMO_PROGRAMS names programs.tsv}" caption ends console text loop ||
    x_fail "the table of the programs"
zip=$(find "$build" -maxdepth 1 -name 'geometry-demos-*-win64.zip' | sort | tail -n 1)
installer=${zip%.zip}.exe
[[ -f $zip && -f $installer ]] || x_fail "no packages in $build (cmake --build --preset windows --target package)"
top=$(basename "$zip" .zip)
# Whether the build makes the hub: its rule, not a file that an older build may have left.
hub=0
if ninja -C "$build" -t targets all | grep -q '^bin/demos-hub\.exe:'; then hub=1; fi

win_start_xvfb
win_make_prefix

# --- Each program file.
system_dlls=" advapi32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll user32.dll version.dll winmm.dll "
for name in "${PROGRAMS[@]}"; do
    exe=$(win_program "$name.exe")
    header=$(x86_64-w64-mingw32-objdump -p "$exe")
    for dll in $(awk '/DLL Name:/ {print tolower($3)}' <<<"$header"); do
        [[ $system_dlls == *" $dll "* ]] || x_fail "$name.exe needs $dll, which is not part of Windows"
    done
    subsystem=$(awk '/^Subsystem/ {print $2}' <<<"$header")
    expected=00000002  # the window subsystem: no console window behind it
    [[ ${PROGRAM_CONSOLE[$name]} == 1 ]] && expected=00000003
    x_expect_eq "$subsystem" "$expected" "$name.exe: subsystem"
    info=$(win_tool version "$(win_path "$exe")") || x_fail "$name.exe: no version information: $info"
    grep -qxF "description ${PROGRAM_CAPTION[$name]}" <<<"$info" || x_fail "$name.exe: version information: $info"
    grep -qx "original $name.exe" <<<"$info" || x_fail "$name.exe: version information: $info"
    grep -qx "icons 1" <<<"$info" || x_fail "$name.exe: icons: $info"
done
x_note "the ten .exe: Windows' DLLs only, their subsystems, icons and version information"
if ((hub)); then
    header=$(x86_64-w64-mingw32-objdump -p "$build/bin/demos-hub.exe")
    for dll in $(awk '/DLL Name:/ {print tolower($3)}' <<<"$header"); do
        [[ "$system_dlls bcrypt.dll iphlpapi.dll mswsock.dll ws2_32.dll " == *" $dll "* ]] ||
            x_fail "demos-hub.exe needs $dll, which is not part of Windows"
    done
    # A console program: it prints the addresses and runs until its console is closed.
    x_expect_eq "$(awk '/^Subsystem/ {print $2}' <<<"$header")" 00000003 "demos-hub.exe: subsystem"
fi

# Runs PROGRAM.exe at PATH headless on its README scenario; its picture must be the Linux build's.
expect_readme_picture() {  # EXE_PATH NAME
    local name=$2 out=$X_TMP/Ștefan/pictures_$2
    local script=$root/docs/pictures/$name.script seed=1 stdin=/dev/null
    [[ -f $root/docs/pictures/$name.seed ]] && seed=$(cat "$root/docs/pictures/$name.seed")
    [[ -f $root/docs/pictures/$name.stdin ]] && stdin=$root/docs/pictures/$name.stdin
    mkdir -p "$out/linux" "$out/windows"
    cp "$script" "$out/windows/scenario.script"
    GFX_BACKEND=headless GFX_SCRIPT=$script GFX_SEED=$seed GFX_PNG_DIR=$out/linux GFX_PNG_FRAMES=end \
        "$linux_bin/$name" <"$stdin" >/dev/null 2>&1 || x_fail "$name on Linux failed"
    win_run --stdin "$stdin" --env GFX_BACKEND=headless --env "GFX_SCRIPT=$(win_path "$out/windows/scenario.script")" \
        --env "GFX_SEED=$seed" --env "GFX_PNG_DIR=$(win_path "$out/windows")" --env GFX_PNG_FRAMES=end "$1"
    x_expect_eq "$X_EXIT" 0 "$1: exit code"
    [[ ! -s $X_ERR ]] || x_fail "$1 reported: $(cat "$X_ERR")"
    cmp -s "$out/linux/end.png" "$out/windows/end.png" || x_fail "$1: the picture differs from the Linux build's"
}

# --- The zip.
listing=$(unzip -Z1 "$zip" | sed "s|^$top/||" | grep -v '/$' | sort)
expected_files=(README.txt guide.md guide.ro.md fonts/LiberationMono-Regular.ttf fonts/LiberationSans-Regular.ttf
    fonts/LiberationSerif-Regular.ttf licenses/sdl2/LICENSE.txt licenses/freetype/LICENSE.TXT
    licenses/libpng/LICENSE licenses/zlib/debian-copyright licenses/mingw-w64-runtime/debian-copyright
    licenses/gcc-runtime/debian-copyright licenses/liberation-fonts/debian-copyright
    licenses/common-licenses/GPL-2 licenses/common-licenses/GPL-3
    licenses/sqlite3/LICENSE.md licenses/libsodium/LICENSE licenses/qrencode/COPYING
    licenses/qrencode/debian-copyright licenses/libzip/LICENSE licenses/boost/debian-copyright)
[[ -f $root/LICENSE ]] && expected_files+=(licenses/geometry-demos/LICENSE)
for name in "${PROGRAMS[@]}"; do expected_files+=("$name.exe"); done
((hub)) && expected_files+=(demos-hub.exe site/index.html)
for file in "${expected_files[@]}"; do
    grep -qxF "$file" <<<"$listing" || x_fail "the zip has no $top/$file"
done
unpacked=$X_TMP/Ștefan/Descărcări
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
for name in "${PROGRAMS[@]}"; do
    [[ ${PROGRAM_TEXT[$name]} == 1 ]] && expect_readme_picture "$unpacked/$top/$name.exe" "$name"
done
x_note "the zip: programs, fonts, README.txt and licences; unpacked under Ștefan, the programs with text draw as on Linux"

# The unpacked hub on its site, on 127.0.0.1 at any free port, its store in a fresh folder: the
# index page it serves is the zip's.
if ((hub)); then
    hub_dir=$unpacked/$top
    x_interruptible win_launch "$hub_dir/demos-hub.exe" --site "$(win_path "$hub_dir/site")" \
        --data "$(win_path "$X_TMP/hub data")" --host 127.0.0.1 --port 0
    port=""
    for ((i = 0; i < 300; i++)); do
        port=$(tr -d '\r' <"$X_OUT" | sed -n 's/^demos-hub: serving on port \([0-9]*\);.*/\1/p')
        [[ -n $port ]] && break
        sleep 0.1
    done
    [[ -n $port ]] || x_fail "demos-hub.exe did not start: $(cat "$X_OUT" "$X_ERR" | tr -d '\r' | head -n 5)"
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET /index.html HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
    sed '1,/^\r$/d' <&3 >"$X_TMP/served_index.html"
    exec 3<&-
    cmp -s "$X_TMP/served_index.html" "$hub_dir/site/index.html" ||
        x_fail "demos-hub.exe under Wine did not serve the zip's site/index.html"
    [[ -f "$X_TMP/hub data/hub.sqlite" ]] || x_fail "demos-hub.exe made no store in its --data folder"
    # Ctrl+C in its console (SIGINT reaches it as that) stops it, and it ends with 0.
    x_signal INT
    x_wait_exit 30
    x_expect_eq "$X_EXIT" 0 "demos-hub.exe's exit code after Ctrl+C"
    x_note "the zip's demos-hub.exe serves its site on 127.0.0.1:$port under Wine and stops on Ctrl+C"
fi

# --- The installer and the uninstaller.
win_run --timeout 120 "$installer" /S
x_expect_eq "$X_EXIT" 0 "the installer's exit code"
drive=$WINEPREFIX/drive_c
installed=$(find "$drive" -name bezier_curve.exe -path '*Geometry demos*' | head -n 1)
[[ -n $installed ]] || x_fail "the installer put no bezier_curve.exe into a folder 'Geometry demos'"
instdir=$(dirname "$installed")
for name in "${PROGRAMS[@]}"; do
    [[ -f $instdir/$name.exe ]] || x_fail "the installer put no $name.exe into $instdir"
done
menu=$(find "$drive" -type d -path '*Start Menu/Programs/Geometry demos' | head -n 1)
[[ -n $menu ]] || x_fail "the installer made no Start-menu folder 'Geometry demos'"
for name in "${PROGRAMS[@]}"; do
    caption=${PROGRAM_CAPTION[$name]}
    link=$menu/$caption.lnk
    [[ -f $link ]] || link="$menu/$caption ($name).lnk"
    [[ -f $link ]] || x_fail "no Start-menu shortcut for $name ('$caption') in $menu: $(ls "$menu")"
    grep -qa "$name.exe" "$link" || x_fail "the shortcut $link does not start $name.exe"
done
x_expect_eq "$(find "$menu" -name '*.lnk' ! -name 'Uninstall.lnk' ! -name 'Class hub.lnk' | wc -l)" \
    "${#PROGRAMS[@]}" "shortcuts to programs"
if ((hub)); then
    [[ -f $instdir/demos-hub.exe && -f $instdir/site/index.html ]] || x_fail "the installer put no demos-hub.exe and site into $instdir"
    link=$menu/Class\ hub.lnk
    [[ -f $link ]] || x_fail "no Start-menu shortcut 'Class hub' in $menu: $(ls "$menu")"
    # A shortcut holds its arguments in UTF-16: without the zero bytes, ASCII text reads whole.
    text=$(tr -d '\0' <"$link")
    strings -a "$link" | grep -qi 'cmd.exe' || x_fail "the shortcut 'Class hub' does not open a Command Prompt"
    [[ $text == *'/k ""'*'demos-hub.exe" --site "'*'site""'* ]] ||
        x_fail "the shortcut 'Class hub' does not run demos-hub.exe on the installed site in a Command Prompt that stays"
fi
expect_readme_picture "$installed" bezier_curve
x_note "installed into $(win_path "$instdir"), a shortcut to each program in the Start menu"

# The uninstaller copies itself away and goes on after it returns: wait until it is done.
win_run --timeout 60 "$instdir/Uninstall.exe" /S
deadline=$((SECONDS + 60))
while [[ -e $instdir || -e $menu ]]; do
    ((SECONDS < deadline)) || x_fail "after the uninstaller: $(find "$instdir" "$menu" 2>/dev/null | head -n 5)"
    sleep 0.2
done
if timeout 30 "$WIN_LOADER" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\geometry-demos' >/dev/null 2>&1; then
    x_fail "the uninstaller left its key in the registry"
fi
left=$(find "$drive" -iname '*geometry*' 2>/dev/null | head -n 5)
[[ -z $left ]] || x_fail "the uninstaller left: $left"
echo "wine_packages: the programs' files, the zip, the installer and the uninstaller as a Windows user gets them"
