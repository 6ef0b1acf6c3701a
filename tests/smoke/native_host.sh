#!/usr/bin/env bash
# The native host under Xvfb: the main page boots in WebKitGTK, a command answers, an event arrives, the first
# board shows its panes, a screenshot shows the page, and SIGTERM ends the process with 0.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

start_display
start_host "$repo/tests/smoke/native_page.js"
line=$(wait_line SMOKE) || fail "the page never reported"
[ "$line" = "SMOKE command=number event=7 board=panes" ] || fail "page report: '$line'"
DISPLAY="$display" xdotool search --name '^Kelo$' >/dev/null || fail "no window titled Kelo"
# The frame alone has a few hundred colours; with a pane's texts and icons painted it has well over a thousand.
screenshot native-main 800
stop_host || fail "SIGTERM ended the host with $?"
echo "1 passed, 0 failed"
