#!/usr/bin/env bash
# The desktop layer in the native host under Xvfb: with a desktop board of one tile the layer opens its own
# window, the desktop page boots in it and draws the tile and the icon layer, and SIGTERM ends the process with 0.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

start_display
start_host "$repo/tests/smoke/native_desktop_page.js"
line=$(wait_line SMOKE) || fail "the page never reported"
[ "$line" = "SMOKE desktop=true" ] || fail "page report: '$line'"
DISPLAY="$display" xdotool search --name '^Kelo · 桌面$' >/dev/null || fail "no window titled 'Kelo · 桌面'"
# Without a compositor the transparent layer is black; the tile's frame, its texts and the icons add colours.
screenshot native-desktop 300
stop_host || fail "SIGTERM ended the host with $?"
echo "1 passed, 0 failed"
