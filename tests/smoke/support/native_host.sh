# Sourced by the smoke tests: an Xvfb display, and the native host on it with its own HOME and XDG folders,
# running a test page script in its main window. Sets repo, tmp, display, kelo_pid and log; cleans up on exit.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
for tool in Xvfb import identify xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done

tmp=$(mktemp -d)
log="$tmp/host.log"
cleanup() {
  [ -n "${kelo_pid:-}" ] && kill "$kelo_pid" 2>/dev/null
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp"/{home,runtime}
chmod 700 "$tmp/runtime"

fail() {
  echo "FAIL: $*"
  echo "--- host output"
  cat "$log" 2>/dev/null
  exit 1
}

# start_display [WIDTHxHEIGHT]: an Xvfb screen of that size (1600x1000 by default), without a window manager.
start_display() {
  display=""
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || fail "no free X display"
  Xvfb "$display" -screen 0 "${1:-1600x1000}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do DISPLAY="$display" xdotool getmouselocation >/dev/null 2>&1 && return; sleep 0.1; done
  fail "Xvfb did not come up"
}

# start_window_manager: openbox on the display, once it has said on the root window that it manages it.
start_window_manager() {
  DISPLAY="$display" openbox >"$tmp/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return
    sleep 0.1
  done
}

# start_host PAGE_SCRIPT: the host with the test hooks on and the script run in its main window.
start_host() {
  env -u WAYLAND_DISPLAY DISPLAY="$display" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache" \
    XDG_STATE_HOME="$tmp/home/.local/state" XDG_RUNTIME_DIR="$tmp/runtime" KELO_TEST_HOOKS=1 \
    KELO_TEST_PAGE_SCRIPT="$1" "$repo/build/kelo" >"$log" 2>&1 &
  kelo_pid=$!
}

# wait_line PREFIX: the first line of the host's output that starts with PREFIX (within 30 s).
wait_line() {
  local line=""
  for _ in $(seq 300); do
    line=$(grep -m1 "^$1" "$log" 2>/dev/null) && [ -n "$line" ] && { echo "$line"; return 0; }
    kill -0 "$kelo_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# screenshot NAME [MIN_COLOURS]: the whole screen into test-results/NAME.png, retried until it holds more than
# MIN_COLOURS colours (2 by default: not blank). WebKit paints a second or two after the page's DOM is ready, so a
# page with text and icons passes a higher floor once it is really on screen.
screenshot() {
  local shot="$repo/test-results/$1.png" colours=0 floor="${2:-2}"
  mkdir -p "$repo/test-results"
  for _ in $(seq 75); do
    import -display "$display" -window root "$shot" || fail "no screenshot"
    colours=$(identify -format '%k' "$shot")
    [ "${colours:-0}" -gt "$floor" ] && return 0
    sleep 0.2
  done
  fail "the screenshot $1 is blank ($colours colours)"
}

stop_host() {
  kill -TERM "$kelo_pid"
  wait "$kelo_pid"
  local code=$?
  kelo_pid=""
  return $code
}
