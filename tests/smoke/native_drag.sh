#!/usr/bin/env bash
# Real drags between the native host and another GTK program under Xvfb, driven by xdotool: drag_out hands a
# file to the other program as text/uri-list (a move when offered, a copy when the drag is copy-only),
# Escape and a release over nothing answer a drag that ran with no effect, a file dropped on the web view
# reaches the page as the bridge's events while the page stays where it was, and a drag of ours that left the
# window for the other program and came back lands its file in the pane it was dropped on, and a press that is
# the second half of a double click and drags "b.txt" onto the folder row "sub" moves it there and opens nothing.
# KELO_BUILD_DIR names the build folder (default build/).
set -uo pipefail
source "$(dirname "$0")/support/native_host.sh"

bin="${KELO_BUILD_DIR:-$repo/build}"
[ -x "$bin/kelo_drag_peer" ] || { echo "skipped: $bin/kelo_drag_peer is not built"; exit 0; }
peer_log="$tmp/peer.log"
passed=0

stop_peer() { [ -n "${peer_pid:-}" ] && kill "$peer_pid" 2>/dev/null; }
trap 'stop_peer; cleanup' EXIT

start_kelo() {
  env -u WAYLAND_DISPLAY DISPLAY="$display" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache" \
    XDG_STATE_HOME="$tmp/home/.local/state" XDG_RUNTIME_DIR="$tmp/runtime" KELO_TEST_HOOKS=1 \
    KELO_TEST_PAGE_SCRIPT="$repo/tests/smoke/native_drag_page.js" "$bin/kelo" >"$log" 2>&1 &
  kelo_pid=$!
}

# wait_peer PATTERN: the first line of the other program's output that matches (within 10 s).
wait_peer() {
  for _ in $(seq 100); do
    grep -m1 -- "$1" "$peer_log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

xdo() { DISPLAY="$display" xdotool "$@"; }

# centre_of TITLE [SHARE]: the point SHARE (0..1, default 0.5) across and half-way down the window.
centre_of() {
  local id geometry
  id=$(xdo search --onlyvisible --name "$1" | head -1) || return 1
  geometry=$(xdo getwindowgeometry --shell "$id") || return 1
  eval "$geometry"
  echo "$((X + WIDTH * ${2:-50} / 100)) $((Y + HEIGHT / 2))"
}

# glide X Y: the pointer moves there in small steps, as a hand would, so that both ends see the motion.
glide() {
  local from_x from_y
  eval "$(xdo getmouselocation --shell)"
  from_x=$X from_y=$Y
  for i in 1 2 3 4 5 6 7 8; do
    xdo mousemove $((from_x + ($1 - from_x) * i / 8)) $((from_y + ($2 - from_y) * i / 8))
    sleep 0.08
  done
}

# drag_from_kelo N: presses inside the page, waits until round N's drag_out was sent, and leaves the
# button held.
drag_from_kelo() {
  read -r kx ky < <(centre_of '^Kelo$') || fail "no window titled Kelo"
  xdo mousemove "$kx" "$ky" mousedown 1
  wait_line "DRAG pressed $1" >/dev/null || fail "round $1: the page saw no press"
  sleep 0.5
  glide $((kx + 60)) "$ky"
}

expect_answer() {
  local line
  line=$(wait_line "DRAG answer $1 ") || fail "round $1: drag_out never answered"
  [ "$line" = "DRAG answer $1 $2" ] || fail "round $1: got '$line', expected 'DRAG answer $1 $2'; the other program: $(cat "$peer_log")"
}

start_display
touch "$tmp/home/drag me.txt"
mkdir -p "$tmp/elsewhere"
touch "$tmp/elsewhere/back in.txt"
DISPLAY="$display" "$bin/kelo_drag_peer" "$tmp/home/offered.txt" >"$peer_log" 2>&1 &
peer_pid=$!
touch "$tmp/home/offered.txt"
wait_peer READY >/dev/null || fail "the other program did not start"
start_kelo
armed=$(wait_line "DRAG armed") || fail "the page never armed its drag"
file=${armed#DRAG armed file=}
uri="file://$(printf '%s' "$file" | sed 's/ /%20/g')"
# Side by side, so that each drop lands on the window it is meant for.
kelo_window=$(xdo search --onlyvisible --name '^Kelo$' | head -1) || fail "no window titled Kelo"
xdo windowsize "$kelo_window" 800 600 windowmove "$kelo_window" 40 40
xdo windowmove "$(xdo search --onlyvisible --name '^Drag Peer$' | head -1)" 1000 100
sleep 1
read -r tx ty < <(centre_of '^Drag Peer$' 75) || fail "no window of the other program"

# 1: offered copy, move and link, the other program moves.
drag_from_kelo 1
glide "$tx" "$ty"
sleep 0.3
screenshot native-drag-over-peer
xdo mouseup 1
expect_answer 1 "started=true effect=move"
[ "$(wait_peer DROP)" = "DROP action=move uris=$uri" ] || fail "the other program received: $(cat "$peer_log")"
passed=$((passed + 1))

# 2: copy-only: a target that would move is offered no move and copies.
drag_from_kelo 2
glide "$tx" "$ty"
sleep 0.3
xdo mouseup 1
expect_answer 2 "started=true effect=copy"
[ "$(grep -c "^DROP action=copy uris=$uri$" "$peer_log")" = 1 ] || fail "no copy received: $(cat "$peer_log")"
passed=$((passed + 1))

# 3: Escape during the drag.
drag_from_kelo 3
glide "$tx" "$ty"
xdo key Escape
sleep 0.3
xdo mouseup 1
expect_answer 3 "started=true effect=none"
passed=$((passed + 1))

# 4: released over a place that accepts nothing (the bare screen).
drag_from_kelo 4
glide 40 960
sleep 0.3
xdo mouseup 1
expect_answer 4 "started=true effect=none"
[ "$(grep -c '^DROP' "$peer_log")" = 2 ] || fail "the other program took a drop it should not have"
passed=$((passed + 1))

# 5: a file from the other program dropped on the web view reaches the page as the bridge's events.
read -r sx sy < <(centre_of '^Drag Peer$' 25)
read -r kx ky < <(centre_of '^Kelo$')
xdo mousemove "$sx" "$sy" mousedown 1
sleep 0.3
glide "$((sx - 40))" "$sy"
glide "$kx" "$ky"
sleep 0.3
xdo mouseup 1
line=$(wait_line "NATIVE drop") || fail "no drop reached the page"
expected="NATIVE drop paths=[\"$tmp/home/offered.txt\"] before=enter,over at=kelo://app/index.html"
[ "$line" = "$expected" ] || fail "got '$line', expected '$expected'"
grep -q "DRAG pressed 5" "$log" && fail "the drop was taken as a press in the page"
passed=$((passed + 1))

# 6: out of the window, over the other program and back into the pane: the pane takes it as a drop of its
# file from outside, a copy into its folder. It is the page's fifth press (round 5 pressed nothing there).
folder=$(wait_line "DRAG pane folder=") || fail "the page never named its pane's folder"
folder=${folder#DRAG pane folder=}
[ -n "$folder" ] || fail "the main window shows no pane"
drag_from_kelo 5
glide "$tx" "$ty"
sleep 0.3
read -r kx ky < <(centre_of '^Kelo$')
glide "$kx" "$ky"
sleep 0.3
screenshot native-drag-back-in
xdo mouseup 1
expect_answer 5 "started=true effect=copy"
returned="NATIVE drop paths=[\"$tmp/elsewhere/back in.txt\"]"
for _ in $(seq 100); do grep -qF "$returned" "$log" && break; sleep 0.1; done
grep -qF "$returned" "$log" || fail "the drag that came back never reached the page"
for _ in $(seq 50); do [ -e "$folder/back in.txt" ] && break; sleep 0.1; done
[ -e "$folder/back in.txt" ] || fail "the file did not land in $folder: $(ls "$folder")"
[ -e "$tmp/elsewhere/back in.txt" ] || fail "the copy took the original away"
[ "$(grep -c '^DROP' "$peer_log")" = 2 ] || fail "the other program took the drag that only passed over it"
passed=$((passed + 1))

# 7: click "b.txt", click it again after the double-click time, and press on it once more soon after: the
# system takes that press for the second of a double click. Dragged onto the row of folder "sub", it moves the
# file there, and the tile stays in its folder, with no rename field.
touch "$tmp/home/b.txt"
mkdir "$tmp/home/sub"
line=$(wait_line "DRAG rows ") || fail "the pane never listed b.txt and sub"
read -r _ _ bx by sx sy <<<"$line"
read -r wx wy < <(xdo getwindowgeometry --shell "$kelo_window" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END {print x, y}')
bx=$((wx + bx)) by=$((wy + by)) sx=$((wx + sx)) sy=$((wy + sy))
line=$(wait_line "DRAG doubleclick ") || fail "the page never said the double-click time"
slow=$(awk "BEGIN {print (${line##* } + 300) / 1000}")
xdo mousemove "$bx" "$by" click 1
wait_line "DRAG pressed 6" >/dev/null || fail "the page saw no click on b.txt"
sleep "$slow"
xdo click 1
wait_line "DRAG pressed 7" >/dev/null || fail "the page saw no second click on b.txt"
sleep 0.15
xdo mousedown 1
wait_line "DRAG pressed 8" >/dev/null || fail "the page saw no press on b.txt"
glide "$sx" "$sy"
sleep 0.3
xdo mouseup 1
for _ in $(seq 100); do [ -e "$tmp/home/sub/b.txt" ] && break; sleep 0.1; done
[ -e "$tmp/home/sub/b.txt" ] && [ ! -e "$tmp/home/b.txt" ] || fail "b.txt did not move into sub: $(ls "$tmp/home" "$tmp/home/sub")"
xdo key F9
line=$(wait_line "DRAG shown ") || fail "the page did not say what it shows"
[ "$line" = "DRAG shown folder=$folder renaming=0" ] || fail "after the drop the page shows '$line', expected folder=$folder renaming=0"
passed=$((passed + 1))

stop_host || fail "SIGTERM ended the host with $?"
echo "$passed passed, 0 failed"
