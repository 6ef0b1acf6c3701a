#!/usr/bin/env bash
# The native host under Xvfb: the main page boots in WebKitGTK, a command answers, an event arrives, a
# screenshot shows the page, and SIGTERM ends the process with 0.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

start_display
start_host "$repo/tests/smoke/native_page.js"
line=$(wait_line SMOKE) || fail "the page never reported"
[ "$line" = "SMOKE command=number event=7" ] || fail "page report: '$line'"
DISPLAY="$display" xdotool search --name '^Kelo$' >/dev/null || fail "no window titled Kelo"
screenshot native-main
stop_host || fail "SIGTERM ended the host with $?"
echo "1 passed, 0 failed"
