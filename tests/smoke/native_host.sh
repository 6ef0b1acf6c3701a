#!/usr/bin/env bash
# The native host under Xvfb: the main page boots in WebKitGTK, a command answers, an event arrives, a
# screenshot shows the page, and SIGTERM ends the process with 0.
set -uo pipefail
cd "$(dirname "$0")/../.."
repo=$(pwd)
for tool in Xvfb import identify xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done

tmp=$(mktemp -d)
cleanup() {
  [ -n "${kelo_pid:-}" ] && kill "$kelo_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp"/{home,runtime,out}
chmod 700 "$tmp/runtime"

display=""
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display"; exit 1; }
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do DISPLAY="$display" xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "FAIL: $*"; echo "--- host output"; cat "$tmp/out/log" 2>/dev/null; exit 1; }

env -u WAYLAND_DISPLAY DISPLAY="$display" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
  XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache" XDG_STATE_HOME="$tmp/home/.local/state" \
  XDG_RUNTIME_DIR="$tmp/runtime" KELO_TEST_HOOKS=1 KELO_TEST_PAGE_SCRIPT="$repo/tests/smoke/native_page.js" \
  "$repo/build/kelo" >"$tmp/out/log" 2>&1 &
kelo_pid=$!

line=""
for _ in $(seq 300); do
  line=$(grep -m1 '^SMOKE' "$tmp/out/log" 2>/dev/null) && [ -n "$line" ] && break
  kill -0 "$kelo_pid" 2>/dev/null || fail "the host ended early"
  sleep 0.1
done
[ "$line" = "SMOKE command=number event=7" ] || fail "page report: '${line:-none}'"
DISPLAY="$display" xdotool search --name '^Kelo$' >/dev/null || fail "no window titled Kelo"

shot="$repo/test-results/native-main.png"
mkdir -p "$repo/test-results"
# The first paint may follow the first answers by a moment.
colours=0
for _ in $(seq 50); do
  import -display "$display" -window root "$shot" || fail "no screenshot"
  colours=$(identify -format '%k' "$shot")
  [ "${colours:-0}" -gt 2 ] && break
  sleep 0.2
done
[ "${colours:-0}" -gt 2 ] || fail "the screenshot is blank ($colours colours)"

kill -TERM "$kelo_pid"
wait "$kelo_pid"
code=$?
kelo_pid=""
[ "$code" -eq 0 ] || fail "SIGTERM ended the host with $code"
echo "1 passed, 0 failed"
