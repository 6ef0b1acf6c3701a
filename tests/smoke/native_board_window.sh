#!/usr/bin/env bash
# The first board window opens centred on the main window's monitor, whatever the screen's size, and never with
# its title bar above the screen: a table of screen sizes, each on a display of its own without a window manager.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

passed=0
# screen size, then the window's expected top-left corner
while read -r size want; do
  start_display "$size"
  start_host "$repo/tests/smoke/native_board_window_page.js"
  line=$(wait_line SMOKE) || fail "$size: the page never reported"
  [ "$line" = "SMOKE opened" ] || fail "$size: page report: '$line'"
  window=""
  for _ in $(seq 50); do
    window=$(DISPLAY="$display" xdotool search --onlyvisible --name '^Kelo · 画板$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "$size: no window titled 'Kelo · 画板'"
  got=$(DISPLAY="$display" xdotool getwindowgeometry "$window" | sed -n 's/ *Position: \([0-9-]*\),\([0-9-]*\).*/\1,\2/p')
  [ "$got" = "$want" ] || fail "$size: the board window is at $got, not $want"
  stop_host || fail "$size: SIGTERM ended the host with $?"
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  rm -rf "$tmp/home" && mkdir -p "$tmp/home"
  passed=$((passed + 1))
done <<'TABLE'
1366x768 93,0
1600x1000 210,110
1920x1080 370,150
2560x1440 690,330
TABLE
echo "$passed passed, 0 failed"
