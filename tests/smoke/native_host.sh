#!/usr/bin/env bash
# The native host under Xvfb: the main page boots in WebKitGTK, a command answers, an event arrives, the first
# board shows its panes, the host itself loaded no GL driver (painted in software, without the desktop
# take-over), a screenshot shows the page, and SIGTERM ends the process with 0.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

start_display
# Without the desktop take-over no see-through view can come up, and nothing needs a GL driver here.
mkdir -p "$tmp/home/.local/share/com.kelo.app"
echo '{"desktop": {"takeover": false}}' >"$tmp/home/.local/share/com.kelo.app/settings.json"
start_host "$repo/tests/smoke/native_page.js"
line=$(wait_line SMOKE) || fail "the page never reported"
[ "$line" = "SMOKE command=number event=7 board=panes" ] || fail "page report: '$line'"
# Xvfb paints in software: the host itself then never loads a GL driver (WebKit's web process does), unless
# the desktop layer may need WebKit's compositing.
if [ -z "${KELO_GPU:-}" ] && grep -q '_dri\.so' "/proc/$kelo_pid/maps"; then
  fail "painted in software, the host loaded a GL driver: $(grep -o '[^/]*_dri\.so' "/proc/$kelo_pid/maps" | sort -u)"
fi
DISPLAY="$display" xdotool search --name '^Kelo$' >/dev/null || fail "no window titled Kelo"
# The frame alone has a few hundred colours; with a pane's texts and icons painted it has well over a thousand.
screenshot native-main 800
stop_host || fail "SIGTERM ended the host with $?"
echo "1 passed, 0 failed"
