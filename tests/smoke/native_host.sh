#!/usr/bin/env bash
# The native host under Xvfb: the main page boots in WebKitGTK, a command answers, an event arrives, the first
# board shows its panes under a top bar with its window buttons, the host itself loaded no GL driver (painted in software,
# without a desktop layer to show), a screenshot shows the page,
# the first click on a pane that is not the active one (Ctrl held, on a member of its selection) takes that
# member out as on the active pane, no warning about a missing session bus, and SIGTERM
# ends the process with 0.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

xdo() { DISPLAY="$display" xdotool "$@"; }
folder="$tmp/home/first-click"
mkdir -p "$folder" && touch "$folder"/{a,b,c,d}.txt
boards="$tmp/home/.local/share/com.kelo.app/boards"
mkdir -p "$boards"
tile() { printf '{"id":"%s","data":{"kind":"folder","tabs":{"paths":["%s"],"active":0}}}' "$1" "$2"; }
printf '{"id":"smoke","name":"smoke","tiles":[%s,%s],"activeTileId":"a","createdMs":1,"updatedMs":1}' \
  "$(tile a "$folder")" "$(tile b "$tmp/home")" >"$boards/smoke.json"
printf 'smoke' >"$boards/current"

start_display
# Without the desktop take-over no see-through view can come up, and nothing needs a GL driver here.
mkdir -p "$tmp/home/.local/share/com.kelo.app"
echo '{"desktop": {"takeover": false}}' >"$tmp/home/.local/share/com.kelo.app/settings.json"
start_host "$repo/tests/smoke/native_page.js"
line=$(wait_line SMOKE) || fail "the page never reported"
[ "$line" = "SMOKE command=number event=7 board=panes buttons=最小化,最大化,关闭" ] || fail "page report: '$line'"
# Xvfb paints in software: the host itself then never loads a GL driver (WebKit's web process does), unless
# the desktop layer may need WebKit's compositing.
if [ -z "${KELO_GPU:-}" ] && grep -q '_dri\.so' "/proc/$kelo_pid/maps"; then
  fail "painted in software, the host loaded a GL driver: $(grep -o '[^/]*_dri\.so' "/proc/$kelo_pid/maps" | sort -u)"
fi
DISPLAY="$display" xdotool search --name '^Kelo$' >/dev/null || fail "no window titled Kelo"
# Without a session bus nothing at start tries to start one.
[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && grep -q 'dbus-launch' "$log" && fail "a plain start warned about dbus-launch"
# The frame alone has a few hundred colours; with a pane's texts and icons painted it has well over a thousand.
screenshot native-main 800

line=$(wait_line "CLICK at") || fail "the page never reported where to click"
read -r _ _ px py before <<<"$line"
[ "$before" = "a.txt,b.txt,c.txt" ] || fail "selected before the click: '$before'"
eval "$(xdo getwindowgeometry --shell "$(xdo search --onlyvisible --name '^Kelo$' | head -1)")"
xdo mousemove $((X + px)) $((Y + py))
sleep 0.2
xdo keydown ctrl click 1 keyup ctrl
line=$(wait_line "CLICK selected") || fail "the page never reported the click"
[ "$line" = "CLICK selected=a.txt,c.txt active=a" ] || fail "after one Ctrl+click on the inactive pane: '$line'"
stop_host || fail "SIGTERM ended the host with $?"
echo "2 passed, 0 failed"
