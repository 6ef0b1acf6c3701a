#!/usr/bin/env bash
# A folder of 100,000 files in the native window: the main board's one tile shows it, the listing reaches the
# page whole (every entry, the last one included), the pane draws its first rows and counts them all, and the
# screenshot shows the rows.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

folder="$tmp/home/many"
mkdir -p "$folder"
(cd "$folder" && seq -f 'file-%06g.txt' 0 99999 | xargs touch) || fail "could not make the folder"
boards="$tmp/home/.local/share/com.kelo.app/boards"
mkdir -p "$boards"
printf '{"id":"large","name":"large","tiles":[{"id":"large-t0","data":{"kind":"folder","tabs":{"paths":["%s"],"active":0}}}],"activeTileId":"large-t0","createdMs":1,"updatedMs":1}' \
  "$folder" >"$boards/large.json"
printf 'large' >"$boards/current"

start_display
start_host "$repo/tests/smoke/native_large_listing_page.js"
line=$(wait_line LARGE) || fail "the page never reported"
[ "$line" = "LARGE listed=100000 last=file-099999.txt drawn=yes status=100000 项" ] || fail "page report: '$line'"
screenshot native-large-listing 800
stop_host || fail "SIGTERM ended the host with $?"
echo "1 passed, 0 failed"
