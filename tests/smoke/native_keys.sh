#!/usr/bin/env bash
# Keys in the native window, where the web view names some keys otherwise than a browser, and a slow second
# click under a window manager: Ctrl+Shift+Tab (the keyboard's ISO_Left_Tab) goes to the previous tab of the
# active tile; a slow second click on folder "Public" followed by Ctrl+L leaves the typed text in the address
# line, and Enter renames nothing; a slow second click on "plan.txt" alone opens its rename field, which takes
# what is typed; a slow second click on "Public" followed by a press on its name that drags into the empty
# part of the list, held past the time the rename was due, opens no field, and typing then renames nothing;
# Enter on the ＋ of another tile, reached with Tab, opens a tab there and not the active tile's selection.
# The double-click time is set long, so that the press of Ctrl+L or of the drag comes well before the rename
# would be due even on a busy machine.
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"
command -v openbox >/dev/null || { echo "skipped: openbox is not installed"; exit 0; }

xdo() { DISPLAY="$display" xdotool "$@"; }
# at NAME: the screen point the page reported for NAME, in px and py.
at() {
  local line
  line=$(wait_line "KEYS $1 ") || fail "the page never reported $1: $(grep 'KEYS failed' "$log")"
  read -r _ _ x y _ <<<"$line"
  px=$((WX + x)) py=$((WY + y))
}
# seen LINE [SECONDS]: the page reported LINE (a pattern of the whole line).
seen() {
  for _ in $(seq $((${2:-10} * 10))); do
    grep -q "^$1\$" "$log" && return 0
    sleep 0.1
  done
  return 1
}
passed=0

keys="$tmp/home/keys"
mkdir -p "$keys/one" "$keys/two" "$keys/place/Public"
echo p >"$keys/place/plan.txt"
mkdir -p "$tmp/home/.config/gtk-3.0"
printf '[Settings]\ngtk-double-click-time=1500\n' >"$tmp/home/.config/gtk-3.0/settings.ini"
boards="$tmp/home/.local/share/com.kelo.app/boards"
mkdir -p "$boards"
now=$(date +%s000)
cat >"$boards/keys.json" <<JSON
{"id":"keys","name":"键","activeTileId":"tabs","createdMs":$now,"updatedMs":$now,
 "tiles":[{"id":"tabs","data":{"kind":"folder","tabs":{"paths":["$keys/one","$keys/two"],"active":1}},"title":null},
          {"id":"place","data":{"kind":"folder","tabs":{"paths":["$keys/place"],"active":0}},"title":null}],
 "layouts":{"main":{"tabs":{"x":20,"y":20,"w":520,"h":400},"place":{"x":560,"y":20,"w":520,"h":400}},"board":{},"desktop":{}}}
JSON
printf keys >"$boards/current"

start_display
start_window_manager
start_host "$repo/tests/smoke/native_keys_page.js"
wait_line "KEYS list" >/dev/null || fail "the page never reported: $(grep 'KEYS failed' "$log")"
main=$(xdo search --onlyvisible --name '^Kelo$' | head -1)
eval "$(xdo getwindowgeometry --shell "$main")"
WX=$X WY=$Y
line=$(wait_line "KEYS doubleclick") || fail "the page never reported the double-click time"
slow=$(( ${line##* } + 700 ))
[ "${line##* }" -ge 1500 ] || fail "the double-click time is ${line##* } ms, not the 1500 ms set for the test"

# Ctrl+Shift+Tab in the tile showing its second tab.
seen "KEYS tab 1" || fail "the tile does not show its second tab"
at list
xdo mousemove "$px" "$py" click 1
seen "KEYS focus tabs pane-list.*" || fail "a click on the list did not focus it"
xdo key ctrl+shift+Tab
seen "KEYS tab 0" 5 || fail "Ctrl+Shift+Tab did not go to the previous tab: $(grep '^KEYS key' "$log" | tail -3)"
passed=$((passed + 1))

# A slow second click on "Public", then Ctrl+L at once.
at public
xdo mousemove "$px" "$py" click 1
seen "KEYS selected Public" || fail "a click on Public did not select it"
sleep "$(awk "BEGIN {print $slow / 1000}")"
xdo click 1 key ctrl+l
seen "KEYS focus place path-input $keys/place" || fail "Ctrl+L did not open the address line: $(grep '^KEYS focus' "$log" | tail -2)"
# The rename would be due by now: the typing comes after it.
sleep "$(awk "BEGIN {print $slow / 1000}")"
xdo type --delay 80 zz
seen "KEYS focus place path-input zz" || fail "the typed text did not land in the address line: $(grep '^KEYS focus' "$log" | tail -2)"
xdo key Return
for _ in $(seq 20); do
  [ "$(ls "$keys/place" | tr '\n' ' ')" = "Public plan.txt " ] || fail "the folder now holds: $(ls "$keys/place")"
  sleep 0.1
done
screenshot native-keys-public
passed=$((passed + 1))

# A plain slow second click on "plan.txt": its field opens, the stem selected, and takes what is typed.
at plan
xdo mousemove "$px" "$py" click 1
seen "KEYS selected plan.txt" || fail "a click on plan.txt did not select it"
sleep "$(awk "BEGIN {print $slow / 1000}")"
xdo click 1
seen "KEYS focus place rename-input plan.txt" 5 || fail "the slow second click opened no rename field: $(grep '^KEYS focus' "$log" | tail -2)"
xdo type --delay 80 zz
xdo key Return
for _ in $(seq 50); do
  [ "$(ls "$keys/place" | tr '\n' ' ')" = "Public zz.txt " ] && break
  sleep 0.1
done
[ "$(ls "$keys/place" | tr '\n' ' ')" = "Public zz.txt " ] || fail "the rename did not happen: the folder holds $(ls "$keys/place")"
passed=$((passed + 1))

# A slow second click on "Public", then a press on its name soon after, away from where the click hit (as a
# new click, not the second of a double click), dragged into the empty part of the list and held there past
# the time the rename was due.
at public
xdo mousemove "$px" "$py" click 1
seen "KEYS selected Public" || fail "a click on Public did not select it"
sleep "$(awk "BEGIN {print $slow / 1000}")"
from=$(wc -l <"$log")
xdo click 1
sleep 0.3
xdo mousemove $((px - 12)) "$py" mousedown 1
for step in $(seq 1 10); do
  xdo mousemove $((px - 12)) $((py + step * 20))
  sleep 0.05
done
seen "KEYS dragging true" 5 || fail "the press on the name started no drag"
sleep "$(awk "BEGIN {print $slow / 1000}")"
xdo mouseup 1
seen "KEYS dragging false" 5 || fail "the drag did not end with the release"
sleep "$(awk "BEGIN {print $slow / 1000}")"
xdo type --delay 80 zz
xdo key Return
sleep 1
! tail -n +"$from" "$log" | grep -q 'rename-input' || fail "a rename field opened: $(tail -n +"$from" "$log" | grep '^KEYS focus')"
[ "$(ls "$keys/place" | tr '\n' ' ')" = "Public zz.txt " ] || fail "the folder now holds: $(ls "$keys/place")"
screenshot native-keys-drag
passed=$((passed + 1))

# Enter on a focused button of another tile is that button's: with "Public" selected in tile "place", the
# keyboard goes on (Tab) to the ＋ of tile "tabs", and Enter opens a tab there while "place" stays in
# its folder. The Enter of the row before opened "Public": Backspace, in the list that still has the focus,
# goes back up first.
# since FROM LINE [SECONDS]: the page reported LINE after line FROM of the log.
since() {
  for _ in $(seq $((${3:-10} * 10))); do
    tail -n +"$1" "$log" | grep -q "^$2\$" && return 0
    sleep 0.1
  done
  return 1
}
at public
from=$(wc -l <"$log")
xdo key BackSpace
since "$from" "KEYS rows Public,zz.txt" || fail "Backspace did not go back up: $(grep '^KEYS rows' "$log" | tail -2)"
from=$(wc -l <"$log")
xdo mousemove "$px" "$py" click 1
since "$from" "KEYS selected Public" || fail "a click on Public did not select it"
line=$(grep '^KEYS tabcount ' "$log" | tail -1)
tabs=${line##* }
for _ in $(seq 60); do
  grep '^KEYS focus ' "$log" | tail -1 | grep -q '^KEYS focus tabs tab-add' && break
  xdo key Tab
  sleep 0.15
done
grep '^KEYS focus ' "$log" | tail -1 | grep -q '^KEYS focus tabs tab-add' ||
  fail "Tab never reached the ＋ of tile tabs: $(grep '^KEYS focus' "$log" | tail -3)"
xdo key Return
seen "KEYS tabcount $((tabs + 1))" 5 || fail "Enter on the ＋ opened no tab: $(grep '^KEYS tabcount' "$log" | tail -2)"
sleep 1
[ "$(grep '^KEYS rows ' "$log" | tail -1)" = "KEYS rows Public,zz.txt" ] ||
  fail "tile place left its folder: $(grep '^KEYS rows' "$log" | tail -2)"
passed=$((passed + 1))

stop_host || fail "SIGTERM ended the host with $?"
echo "$passed passed, 0 failed"
