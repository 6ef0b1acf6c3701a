#!/usr/bin/env bash
# Tooltips never cover an open menu, nor stay where a button was: the new-tile button shows its title as a
# tooltip while the pointer rests on it, but once its menu is open neither the resting pointer nor one moving
# over the button brings one; with the menu closed the tooltip comes back. A click on the board row's "画板操作"
# takes its tooltip away for good while its menu is open, and after "最大化" the window that the window manager
# moved and grew under the resting pointer shows no tooltip until the pointer moves. Each click is a hand's:
# the pointer moves a pixel while the button is down.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"
for tool in xwininfo openbox; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done

xdo() { DISPLAY="$display" xdotool "$@"; }
# A tooltip is a mapped window of the host's own, apart from the main window: "kelo" and bigger than the
# 10 x 10 leader windows. GTK keeps a hidden tooltip's window for a while, unmapped.
tooltip_shown() {
  local id
  for id in $(DISPLAY="$display" xwininfo -root -children | grep '"kelo": ("kelo" "Kelo")' | grep -v ' 10x10+' |
    awk '{print $1}'); do
    DISPLAY="$display" xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
  done
  return 1
}
# wait_tooltip yes|no SECONDS: polls until the tooltip is there (or is not).
wait_tooltip() {
  for _ in $(seq $(($2 * 10))); do
    if tooltip_shown; then [ "$1" = yes ] && return 0; else [ "$1" = no ] && return 0; fi
    sleep 0.1
  done
  return 1
}
# stays_away SECONDS: no tooltip shows at any moment of that time.
stays_away() {
  for _ in $(seq $(($1 * 10))); do
    tooltip_shown && return 1
    sleep 0.1
  done
  return 0
}
# The pointer moves a little within the button, as a hand resting on it does.
nudge() {
  xdo mousemove $((bx + $1)) "$by"
  sleep 0.2
  xdo mousemove $((bx + $1 + 2)) $((by + 1))
}
# A click whose pointer moves a pixel between press and release.
hand_click() {
  xdo mousedown 1
  sleep 0.1
  xdo mousemove_relative -- 1 0
  sleep 0.05
  xdo mouseup 1
}
# at NAME: the screen point of what the page reported as NAME, in bx and by.
at() {
  local line
  line=$(wait_line "TIP $1") || fail "the page never reported its $1 button: $(grep 'TIP failed' "$log")"
  read -r _ _ px py <<<"$line"
  bx=$((WX + px)) by=$((WY + py))
}
passed=0

start_display
start_window_manager
start_host "$repo/tests/smoke/native_tooltip_page.js"
wait_line "TIP button" >/dev/null || fail "the page never reported"
main=$(xdo search --onlyvisible --name '^Kelo$' | head -1)
eval "$(xdo getwindowgeometry --shell "$main")"
WX=$X WY=$Y

# The new-tile button and its menu.
at button
nudge -4
wait_tooltip yes 5 || fail "the button shows no tooltip"
hand_click
stays_away 2 || fail "the tooltip stayed, or came back, over the menu the click opened"
nudge 0
sleep 1.5
wait_tooltip no 1 || fail "a tooltip stands over the open menu"
screenshot native-tooltip-menu
xdo key Escape
sleep 0.3
nudge 2
wait_tooltip yes 5 || fail "the tooltip did not come back once the menu closed"
passed=$((passed + 1))

# "画板操作" of the first board row, in the board panel.
at boards
xdo mousemove "$bx" "$by" click 1
at more
nudge -4
wait_tooltip yes 5 || fail "画板操作 shows no tooltip"
hand_click
stays_away 2 || fail "the tooltip of 画板操作 stayed over its menu"
nudge 0
stays_away 2 || fail "moving over 画板操作 brought its tooltip over the open menu"
xdo key Escape
sleep 0.3
xdo key Escape
passed=$((passed + 1))

# "最大化": the window manager moves and grows the window under the resting pointer.
eval "$(xdo getwindowgeometry --shell "$main")"
WX=$X WY=$Y
at maximize
nudge -4
wait_tooltip yes 5 || fail "最大化 shows no tooltip"
hand_click
stays_away 2 || fail "a tooltip showed where 最大化 was, with the pointer resting"
eval "$(xdo getwindowgeometry --shell "$main")"
[ "$WIDTH" = 1600 ] && [ "$HEIGHT" = 1000 ] || fail "最大化 left the window at ${WIDTH}x$HEIGHT+$X+$Y"
screenshot native-tooltip-maximised
xdo mousemove $((bx - 40)) $((by + 40))
sleep 0.2
xdo mousemove $((bx - 38)) $((by + 41))
passed=$((passed + 1))

stop_host || fail "SIGTERM ended the host with $?"
echo "$passed passed, 0 failed"
