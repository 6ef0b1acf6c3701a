#!/usr/bin/env bash
# The desktop layer in the native host under Xvfb: with a desktop board of one folder tile the layer opens its
# own window, the desktop page boots in it and draws the tile and the icon layer; a "最近文件" smart tile moved
# there from the main page's ⋯ menu arrives with its rule and is drawn beside it; the tile's glass stays one
# even tint after the pointer passed over it and left (each repaint of a see-through page replaces what it
# showed, it never lands over it); a right click on the desktop pops the shell's desktop menu up; and SIGTERM
# ends the process with 0.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

xdo() { DISPLAY="$display" xdotool "$@"; }
passed=0

start_display
# A compositor, as a desktop has: the layer's window is then see-through, and its own picture can be read.
DISPLAY="$display" xcompmgr >/dev/null 2>&1 &
mkdir -p "$tmp/home/Desktop"
for name in a.txt b.md c.png; do touch "$tmp/home/$name"; done
start_host "$repo/tests/smoke/native_desktop_page.js"
line=$(wait_line SMOKE) || fail "the page never reported"
[ "$line" = 'SMOKE desktop=true moved=smart:{"roots":[],"source":"recent"}' ] || fail "page report: '$line'"
layer=$(xdo search --name '^Kelo · 桌面$' | head -1) || fail "no window titled 'Kelo · 桌面'"
[ -n "$layer" ] || fail "no window titled 'Kelo · 桌面'"
passed=$((passed + 1))

# The tile lies at the top left beside the icons. Its glass is drawn again wherever the pointer passes (its
# entries light up under it, its tab and address rows fade in and out): once the pointer has gone back where it
# was, the tile looks as it did before, not whiter where it was drawn most.
layer_picture() {
  import -display "$display" -window "$layer" "$tmp/layer.png" || fail "no picture of the layer's window"
  convert "$tmp/layer.png" -crop 420x320+100+10 +repage "$1"
}
# The layer paints a moment after its window opens (the tile's glass over the black of the screen is a mid
# grey), and its icons come in after it, later still on a busy machine: wait until the picture shows the glass
# and the first icon (the yellow of the Desktop folder) and holds still.
glass_shown() { [ "$(convert "$1" -format '%[fx:p{200,250}.r > 0.5 && p{200,250}.r < 0.9]' info:)" = 1 ]; }
icon_shown() { [ "$(convert "$1" -format '%[fx:p{60,80}.r > 0.8 && p{60,80}.b < 0.5]' info:)" = 1 ]; }
# settle FILE [CHECK]: FILE becomes a picture of the tile that two pictures half a second apart agree on, and
# that CHECK accepts; false when none comes within 20 seconds.
settle() {
  layer_picture "$1"
  for _ in $(seq 40); do
    sleep 0.5
    layer_picture "$tmp/next.png"
    if [ "$(compare -metric AE "$1" "$tmp/next.png" null: 2>&1)" = 0 ] && { [ -z "${2:-}" ] || "$2" "$1"; }; then
      return 0
    fi
    mv "$tmp/next.png" "$1"
  done
  return 1
}
shown() { glass_shown "$1" && icon_shown "$1"; }
xdo mousemove 1500 900
settle "$tmp/before.png" shown || icon_shown "$tmp/before.png" || fail "the tile's first icon never showed"
glass_shown "$tmp/before.png" ||
  fail "the tile's glass is $(convert "$tmp/before.png" -format '%[hex:p{200,250}]' info:), not the mid grey of glass over the black screen: it lies over an earlier picture, or the layer never drew"
# The moved smart tile is the second of the row, right of the first: its glass, not the black of an empty
# layer, lies inside it (the layer's whole picture is the last one taken).
smart_glass=$(convert "$tmp/layer.png" -format '%[fx:p{730,250}.r > 0.5 && p{730,250}.r < 0.95]' info:)
[ "$smart_glass" = 1 ] ||
  fail "the layer shows $(convert "$tmp/layer.png" -format '%[hex:p{730,250}]' info:) where the moved smart tile belongs: it was not drawn"
for _ in 1 2 3; do
  for x in 160 260 360 460 360 260 160; do
    xdo mousemove "$x" 100
    sleep 0.15
  done
  xdo mousemove 1500 900
  sleep 0.4
done
settle "$tmp/after.png"
# A glyph's edge may be smoothed a shade differently when it is drawn again; a pile-up brightens whole areas.
changed=$(compare -fuzz 10% -metric AE "$tmp/before.png" "$tmp/after.png" null: 2>&1)
[ "${changed%.*}" -le 200 ] 2>/dev/null || {
  cp "$tmp/before.png" "$repo/test-results/native-desktop-tile-before.png"
  cp "$tmp/after.png" "$repo/test-results/native-desktop-tile-after.png"
  fail "$changed pixels of the tile changed once the pointer had passed over it: repaints pile up"
}
passed=$((passed + 1))
# Where the layer shows nothing the screen is black; the tile's frame, its texts and the icons add colours.
screenshot native-desktop 300

xdo mousemove 900 600 click 3
sleep 1
# The shell's menu is a window of the host's own at the pointer (the page's menu would be drawn inside the layer).
DISPLAY="$display" xwininfo -root -children | grep -Eq '"kelo": \("kelo" "Kelo"\) +[0-9]+x[0-9]+\+900\+600 ' ||
  fail "no shell menu popped up at the pointer"
screenshot native-desktop-menu 300
xdo key Escape
passed=$((passed + 1))

stop_host || fail "SIGTERM ended the host with $?"
echo "$passed passed, 0 failed"
