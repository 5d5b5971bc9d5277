#!/usr/bin/env bash
# The Windows build's third-party libraries and the Wine kit, end to end: wine_probe.exe (SDL2,
# FreeType, libpng and zlib linked statically) under Wine on Xvfb. Checks that the .exe needs
# no DLL beyond Windows' own, the caption and the client area, the exact pixels shown, the
# click coordinates, the key that ends it and its exit code, and that the text FreeType
# rendered and libpng wrote under Wine is the Linux build's, pixel for pixel.
#
#   tests/windows/wine_probe.sh        (after cmake --preset windows && cmake --build --preset windows)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$here/wine_lib.sh"

# --- One .exe each: the imports are Windows' own DLLs, no runtime or library DLL of ours.
system_dlls=" advapi32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll user32.dll version.dll winmm.dll "
for exe in wine_probe.exe wine_probe_utf8.exe win_facts.exe win_facts_gui.exe; do
    bin=$(win_program "$exe")
    dlls=$(x86_64-w64-mingw32-objdump -p "$bin" | awk '/DLL Name:/ {print tolower($3)}')
    [[ -n $dlls ]] || win_fail "$exe: objdump found no imports"
    for dll in $dlls; do
        [[ $system_dlls == *" $dll "* ]] || win_fail "$exe needs $dll, which is not part of Windows"
    done
done

win_start_xvfb
win_make_prefix

# --- The window: caption, client area, the picture.
png=$WIN_TMP/wine_text.png
win_launch wine_probe.exe --glyph-png "$(win_path "$png")"
win_wait_window "PROBA WINE"
win_note "window $WIN_WINDOW_SECONDS s after the start"
win_expect_size 800 600
win_wait_output "glyph [0-9]+ [0-9]+ [0-9]+"
win_wait_output "size 800 600"
win_wait_output ready

black="0 0 0"
light_red="252 84 84"
blue="0 0 168"
white="255 255 255"
shot=$WIN_TMP/probe.png
win_screenshot_when "$shot" 799 599 "$blue"
win_expect_eq "$(win_count_colour "$shot" 90 90 220 120 "$light_red")" 20000 "light red block, 200 x 100"
for p in 100,100 299,100 100,199 299,199; do win_expect_pixel "$shot" "${p%,*}" "${p#*,}" "$light_red"; done
for p in 99,150 300,150 200,99 200,200 1,0 0,1 798,599; do win_expect_pixel "$shot" "${p%,*}" "${p#*,}" "$black"; done
win_expect_pixel "$shot" 0 0 "$blue"

# The text went through the PNG file and back: what the window shows is that file, exactly.
read -r _ text_w text_h text_set <<<"$(grep -m 1 '^glyph ' "$WIN_OUT" | tr -d '\r')"
((text_set > 100)) || win_fail "the text has only $text_set pixels set"
[[ $(identify -format '%w %h' "$png") == "$text_w $text_h" ]] || win_fail "the PNG is not ${text_w}x$text_h"
convert "$shot" -crop "${text_w}x${text_h}+400+300" +repage -colorspace gray -depth 8 gray:"$WIN_TMP/shown.gray"
convert "$png" -depth 8 gray:"$WIN_TMP/written.gray"
cmp -s "$WIN_TMP/shown.gray" "$WIN_TMP/written.gray" || win_fail "the window does not show the PNG it wrote"
win_expect_eq "$(win_count_colour "$shot" 400 300 "$text_w" "$text_h" "$white")" "$text_set" "white text pixels"
win_expect_eq "$(win_count_colour "$shot" 0 0 800 600 "$white")" "$text_set" "white pixels in the whole window (the text only)"

# --- Clicks at client coordinates, corners included: "X Y BUTTON".
for click in "130 95 1" "0 0 1" "799 599 3" "400 300 2"; do
    read -r x y b <<<"$click"
    win_mouse_move "$x" "$y"
    win_click "$b"
    win_wait_output "click $x $y $b"
done

# --- Keys, and Esc ends it with its own exit code.
win_key a
win_wait_output "key A"
started=$EPOCHREALTIME
win_key Escape
win_wait_output "key Escape"
win_wait_exit
win_expect_eq "$WIN_EXIT" 42 "exit code after Esc"
win_note "ended $(win_seconds_since "$started") s after Esc"

# --- The same text from the Linux build of the same source with the system's libraries.
if command -v c++ >/dev/null && pkg-config --exists sdl2 freetype2 libpng 2>/dev/null; then
    font=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
    # shellcheck disable=SC2046  # pkg-config's flags are words
    c++ -std=c++20 -O1 -o "$WIN_TMP/probe_linux" "$here/wine_probe.cpp" \
        $(pkg-config --cflags --libs sdl2 freetype2 libpng) || win_fail "the Linux build of wine_probe.cpp failed"
    linux_line=$("$WIN_TMP/probe_linux" --no-window --font "$font" --glyph-png "$WIN_TMP/linux.png") ||
        win_fail "the Linux build of the probe failed"
    win_expect_eq "$linux_line" "glyph $text_w $text_h $text_set" "the text's size and pixels, Linux against Windows"
    convert "$WIN_TMP/linux.png" -depth 8 gray:"$WIN_TMP/linux.gray"
    cmp -s "$WIN_TMP/linux.gray" "$WIN_TMP/written.gray" || win_fail "the text differs from the Linux build's"
    if cmp -s "$WIN_TMP/linux.png" "$png"; then
        win_note "the PNG files of both builds are byte for byte the same"
    else
        win_note "the PNG files differ in their bytes (pixels equal)"
    fi
else
    win_note "no c++ or no pkg-config for sdl2, freetype2, libpng: the comparison with Linux is skipped"
fi

echo "wine_probe: all checks passed (prefix $WIN_PREFIX_SECONDS s, window $WIN_WINDOW_SECONDS s after the start)"
