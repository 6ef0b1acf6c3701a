#!/usr/bin/env bash
# Tooltips never cover an open menu: the new-tile button shows its title as a tooltip while the pointer
# rests on it, but once its menu is open the pointer moving over the button brings none; with the menu
# closed the tooltip comes back.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"
command -v xwininfo >/dev/null || { echo "skipped: xwininfo is not installed"; exit 0; }

xdo() { DISPLAY="$display" xdotool "$@"; }
# A tooltip is a mapped window of the host's own, apart from the main window: "kelo" and bigger than the
# 10 x 10 leader windows.
tooltip_shown() {
  DISPLAY="$display" xwininfo -root -children | grep '"kelo": ("kelo" "Kelo")' | grep -qv ' 10x10+'
}
# wait_tooltip yes|no SECONDS: polls until the tooltip is there (or is not).
wait_tooltip() {
  for _ in $(seq $(($2 * 10))); do
    if tooltip_shown; then [ "$1" = yes ] && return 0; else [ "$1" = no ] && return 0; fi
    sleep 0.1
  done
  return 1
}
# The pointer moves a little within the button, as a hand resting on it does.
nudge() {
  xdo mousemove $((bx + $1)) "$by"
  sleep 0.2
  xdo mousemove $((bx + $1 + 2)) $((by + 1))
}

start_display
start_host "$repo/tests/smoke/native_tooltip_page.js"
line=$(wait_line "TIP button") || fail "the page never reported"
read -r _ _ px py <<<"$line"
eval "$(xdo getwindowgeometry --shell "$(xdo search --onlyvisible --name '^Kelo$' | head -1)")"
bx=$((X + px)) by=$((Y + py))

nudge -4
wait_tooltip yes 5 || fail "the button shows no tooltip"
xdo click 1
sleep 0.5
nudge 0
sleep 1.5
wait_tooltip no 1 || fail "a tooltip stands over the open menu"
screenshot native-tooltip-menu
xdo key Escape
sleep 0.3
nudge 2
wait_tooltip yes 5 || fail "the tooltip did not come back once the menu closed"
stop_host || fail "SIGTERM ended the host with $?"
echo "2 passed, 0 failed"
