#!/usr/bin/env bash
# Without a StatusNotifier host there is no tray to bring a hidden main window back: closing the main window
# then ends the program as the tray's quit does (one restore line, exit code 0), and the board's save that was
# still waiting has reached its file first.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

start_display
# No session bus at all: no StatusNotifier host can take the tray icon.
unset DBUS_SESSION_BUS_ADDRESS
start_host "$repo/tests/smoke/native_quit_page.js"
line=$(wait_line QUIT) || fail "the page never reported"
[[ "$line" =~ ^QUIT\ closing\ board=([^ ]+)\ tile=([^ ]+)$ ]] || fail "page report: '$line'"
board=${BASH_REMATCH[1]}
tile=${BASH_REMATCH[2]}
for _ in $(seq 100); do
  kill -0 "$kelo_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$kelo_pid" 2>/dev/null && fail "closing the main window left the program running"
wait "$kelo_pid"
code=$?
kelo_pid=""
[ "$code" = 0 ] || fail "the program ended with $code"
file="$tmp/home/.local/share/com.kelo.app/boards/$board.json"
locked=$(node -e 'const b = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  console.log(b.tiles.find((t) => t.id === process.argv[2])?.locked === true)' "$file" "$tile") ||
  fail "no board file $file"
[ "$locked" = true ] || fail "the waiting save was lost: tile $tile is not locked in $file"
echo "1 passed, 0 failed"
