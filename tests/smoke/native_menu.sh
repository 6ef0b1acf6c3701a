#!/usr/bin/env bash
# A real GTK shell menu under Xvfb: it pops up over the main window, the test picks "复制" by its mnemonic, and
# the command answers once the menu has closed, with the file on the clipboard.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

start_display
start_host "$repo/tests/smoke/native_menu_page.js"
wait_line "MENU open" >/dev/null || fail "the page never opened the menu"
sleep 1
screenshot native-menu
# The menu pops up from a press of its own, so GTK never has to guess one.
grep -q "no trigger event" "$log" && fail "GTK popped the menu up without a trigger event"
DISPLAY="$display" xdotool key c
line=$(wait_line "MENU shown") || fail "the menu command never answered"
expected="MENU shown=true clipboard=[\"$tmp/home/smoke menu.txt\"] cut=false"
[ "$line" = "$expected" ] || fail "got '$line', expected '$expected'"
stop_host || fail "SIGTERM ended the host with $?"
echo "1 passed, 0 failed"
