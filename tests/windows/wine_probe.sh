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
    [[ -n $dlls ]] || x_fail "$exe: objdump found no imports"
    for dll in $dlls; do
        [[ $system_dlls == *" $dll "* ]] || x_fail "$exe needs $dll, which is not part of Windows"
    done
done

win_start_xvfb
win_make_prefix

# --- The window: caption, client area, the picture.
png=$X_TMP/wine_text.png
win_launch wine_probe.exe --glyph-png "$(win_path "$png")"
win=$(x_wait_window "PROBA WINE")
window_seconds=$(x_seconds_since "$X_STARTED")
x_note "window $window_seconds s after the start"
x_expect_size "$win" 800 600
x_wait_output "glyph [0-9]+ [0-9]+ [0-9]+"
x_wait_output "size 800 600"
x_wait_output ready

black="0 0 0"
light_red="252 84 84"
blue="0 0 168"
white="255 255 255"
shot=$X_TMP/probe.png
x_screenshot_when "$win" "$shot" 799 599 "$blue"
x_expect_eq "$(x_count_colour "$shot" 90 90 220 120 "$light_red")" 20000 "light red block, 200 x 100"
for p in 100,100 299,100 100,199 299,199; do x_expect_pixel "$shot" "${p%,*}" "${p#*,}" "$light_red"; done
for p in 99,150 300,150 200,99 200,200 1,0 0,1 798,599; do x_expect_pixel "$shot" "${p%,*}" "${p#*,}" "$black"; done
x_expect_pixel "$shot" 0 0 "$blue"

# The text went through the PNG file and back: what the window shows is that file, exactly.
read -r _ text_w text_h text_set <<<"$(grep -m 1 '^glyph ' "$X_OUT" | tr -d '\r')"
((text_set > 100)) || x_fail "the text has only $text_set pixels set"
[[ $(identify -format '%w %h' "$png") == "$text_w $text_h" ]] || x_fail "the PNG is not ${text_w}x$text_h"
convert "$shot" -crop "${text_w}x${text_h}+400+300" +repage -colorspace gray -depth 8 gray:"$X_TMP/shown.gray"
convert "$png" -depth 8 gray:"$X_TMP/written.gray"
cmp -s "$X_TMP/shown.gray" "$X_TMP/written.gray" || x_fail "the window does not show the PNG it wrote"
x_expect_eq "$(x_count_colour "$shot" 400 300 "$text_w" "$text_h" "$white")" "$text_set" "white text pixels"
x_expect_eq "$(x_count_colour "$shot" 0 0 800 600 "$white")" "$text_set" "white pixels in the whole window (the text only)"

# --- Clicks at client coordinates, corners included: "X Y BUTTON".
for click in "130 95 1" "0 0 1" "799 599 3" "400 300 2"; do
    read -r x y b <<<"$click"
    x_mouse_move "$win" "$x" "$y"
    x_click "$b"
    x_wait_output "click $x $y $b"
done

# --- Keys, and Esc ends it with its own exit code.
x_key a
x_wait_output "key A"
started=$EPOCHREALTIME
x_key Escape
x_wait_output "key Escape"
x_wait_exit
x_expect_eq "$X_EXIT" 42 "exit code after Esc"
x_note "ended $(x_seconds_since "$started") s after Esc"

# --- The same text from the Linux build of the same source with the system's libraries.
if command -v c++ >/dev/null && pkg-config --exists sdl2 freetype2 libpng 2>/dev/null; then
    font=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
    # shellcheck disable=SC2046  # pkg-config's flags are words
    c++ -std=c++20 -O1 -o "$X_TMP/probe_linux" "$here/wine_probe.cpp" \
        $(pkg-config --cflags --libs sdl2 freetype2 libpng) || x_fail "the Linux build of wine_probe.cpp failed"
    linux_line=$("$X_TMP/probe_linux" --no-window --font "$font" --glyph-png "$X_TMP/linux.png") ||
        x_fail "the Linux build of the probe failed"
    x_expect_eq "$linux_line" "glyph $text_w $text_h $text_set" "the text's size and pixels, Linux against Windows"
    convert "$X_TMP/linux.png" -depth 8 gray:"$X_TMP/linux.gray"
    cmp -s "$X_TMP/linux.gray" "$X_TMP/written.gray" || x_fail "the text differs from the Linux build's"
    if cmp -s "$X_TMP/linux.png" "$png"; then
        x_note "the PNG files of both builds are byte for byte the same"
    else
        x_note "the PNG files differ in their bytes (pixels equal)"
    fi
else
    x_note "no c++ or no pkg-config for sdl2, freetype2, libpng: the comparison with Linux is skipped"
fi

echo "wine_probe: all checks passed (prefix $WIN_PREFIX_SECONDS s, window $window_seconds s after the start)"
