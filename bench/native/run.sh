#!/usr/bin/env bash
# Kelo's native window beside Double Commander, each program alone on a fresh Xvfb screen of 1600x1000 (no
# GPU: WebKit paints in software) under a small window manager, timed from the outside by build/bench_native (watch.cpp) the same way for
# both. Prints the ratios first (Kelo / Double Commander, medians of RUNS), then the medians themselves.
#   bench/native/run.sh [RUNS=3] [all|icons]   (after scripts/build; installs doublecmd-gtk when it is missing)
# Not a test: the machine's load moves every figure, so read the ratios of one run.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-3}
parts=${2:-all}  # icons: only End in the view of pictures
kelo="${KELO:-$repo/build/kelo}"  # KELO=another/build/kelo compares a build before a change
watch="$repo/build/bench_native"
for tool in "$kelo" "$watch"; do
  [ -x "$tool" ] || { echo "missing $tool: run scripts/build first"; exit 2; }
done
for tool in Xvfb xdpyinfo xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps installs Xvfb, x11-utils has the others)"; exit 2; }
done
# Double Commander, and a small window manager: without one its toolkit polls the X server for seconds before
# it shows a window, and a user's desktop always has one. Both programs run under it.
for need in doublecmd:doublecmd-gtk evilwm:evilwm; do
  command -v "${need%%:*}" >/dev/null && continue
  echo "installing ${need#*:}, for this benchmark only"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends "${need#*:}" >/dev/null || { echo "could not install it"; exit 2; }
done

tmp=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# Folders of 1,000 and 100,000 empty files with a mix of extensions.
make_folder() {
  local dir="$tmp/files/f$1"
  mkdir -p "$dir"
  (cd "$dir" && seq -f 'file-%06g' 1 "$1" | awk '{ split("txt jpg pdf js md zip mp3 csv", e, " "); print $0 "." e[NR % 8 + 1] }' |
    xargs touch)
  echo "$dir"
}
small=$(make_folder 1000)
large=$(make_folder 100000)
# A folder of 20,000 pictures (one 800x600 JPEG, copied), shown as large icons or thumbnails.
pictures="$tmp/files/f20000"
mkdir -p "$pictures"
convert -size 800x600 xc:'#33aa77' -fill white -draw 'rectangle 100,100 400,300' -quality 80 "$tmp/picture.jpg" ||
  { echo "ImageMagick's convert is missing (scripts/deps installs it)"; exit 2; }
node -e '
const fs = require("node:fs");
const jpeg = fs.readFileSync(process.argv[2]);
for (let i = 0; i < 20000; i += 1) fs.writeFileSync(`${process.argv[1]}/p${String(i).padStart(6, "0")}.jpg`, jpeg);
' "$pictures" "$tmp/picture.jpg"

start_display() {
  display=""
  for n in $(seq 140 200); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "no free X display"; exit 2; }
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  local up=""
  for _ in $(seq 100); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && { up=1; break; }; sleep 0.05; done
  [ -n "$up" ] || { echo "Xvfb did not come up"; exit 2; }
  DISPLAY="$display" evilwm -fn fixed >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && return; sleep 0.05; done
  echo "the window manager did not come up"
  exit 2
}

stop_display() {
  kill "$wm_pid" 2>/dev/null
  wait "$wm_pid" 2>/dev/null
  wm_pid=""
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

# Kelo starts on a board whose one tile shows the folder.
seed_kelo() {
  local boards="$1/.local/share/com.kelo.app/boards"
  mkdir -p "$boards"
  printf '{"id":"bench","name":"bench","tiles":[{"id":"bench-t0","data":{"kind":"folder","tabs":{"paths":["%s"],"active":0}}}],"activeTileId":"bench-t0","createdMs":1,"updatedMs":1}' \
    "$2" >"$boards/bench.json"
  printf 'bench' >"$boards/current"
}

# The folder shown as large icons in Kelo, and as thumbnails in Double Commander's left panel (the one with the
# focus). Double Commander writes its settings back when it ends: they are written anew before every run.
seed_icons() {
  [ "$1" = kelo ] && return  # icons_page.js stores the view in the page's own storage
  mkdir -p "$2/doublecmd"
  cat >"$2/doublecmd/doublecmd.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<doublecmd DCVersion="1.0.10" ConfigVersion="13">
  <Tabs><OpenedTabs><Left><ActiveTab>0</ActiveTab><Tab><FileView Type="thumbnails"><History>
    <Entry Active="True"><FileSource Type="FileSystem"/><Paths><Path Filename="">$3/</Path></Paths></Entry>
  </History></FileView></Tab></Left></OpenedTabs></Tabs>
</doublecmd>
EOF
}

# run_one PROGRAM FOLDER [--rows-only | --icons]: one measurement, one JSON line on standard output.
run_one() {
  local program="$1" folder="$2" flags="${3:-}" home="$tmp/home-$1"
  [ "$flags" = --icons ] && home="$tmp/icons-home-$1"
  mkdir -p "$home" "$tmp/runtime-$1"
  chmod 700 "$tmp/runtime-$1"
  local -a cmd
  if [ "$program" = kelo ]; then
    seed_kelo "$home" "$folder"
    cmd=("$kelo")
  else
    cmd=(doublecmd --no-splash --config-dir="$home/doublecmd" -L "$folder" -R "$folder")
  fi
  local -a hooks=()
  if [ "$flags" = --icons ]; then
    seed_icons "$program" "$home" "$folder"
    hooks=(KELO_TEST_HOOKS=1 KELO_TEST_PAGE_SCRIPT="$repo/bench/native/icons_page.js")
  fi
  start_display
  env -u WAYLAND_DISPLAY DISPLAY="$display" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
    XDG_RUNTIME_DIR="$tmp/runtime-$1" "${hooks[@]}" dbus-run-session -- "$watch" $flags -- "${cmd[@]}" 2>>"$tmp/$program.log" |
    grep '^{' | sed "s/^{/{\"program\": \"$program\", \"files\": $(basename "$folder" | tr -d f), /"
  stop_display
}

# Kelo alone, through its bridge without the pane: round trips of a 100,000-entry listing and of a tiny answer.
round_trip() {
  local home="$tmp/home-kelo" log="$tmp/round-trip.log"
  seed_kelo "$home" "$large"
  start_display
  env -u WAYLAND_DISPLAY DISPLAY="$display" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
    XDG_RUNTIME_DIR="$tmp/runtime-kelo" KELO_TEST_HOOKS=1 KELO_TEST_PAGE_SCRIPT="$repo/bench/native/round_trip_page.js" \
    "$kelo" >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 1200); do grep -q '^ROUNDTRIP' "$log" && break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  stop_display
  grep -m1 '^ROUNDTRIP' "$log" || echo "ROUNDTRIP none"
}

results="$tmp/results.jsonl"
touch "$results"
# A first start of each program fills its configuration and caches (thumbnails too); it is not counted.
for program in kelo doublecmd; do
  [ "$parts" = icons ] || run_one "$program" "$small" --rows-only >/dev/null
  run_one "$program" "$pictures" --icons >/dev/null
done
for _ in $(seq "$runs"); do
  for program in kelo doublecmd; do
    if [ "$parts" != icons ]; then
      run_one "$program" "$small" --rows-only >>"$results"
      run_one "$program" "$large" >>"$results"
    fi
    run_one "$program" "$pictures" --icons >>"$results"
  done
done

trip="ROUNDTRIP not measured"
[ "$parts" = icons ] || trip=$(round_trip)

node - "$results" <<'EOF'
const fs = require('node:fs');
const rows = fs.readFileSync(process.argv[2], 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
const median = (xs) => {
  const v = xs.filter((x) => typeof x === 'number' && x >= 0).sort((a, b) => a - b);
  return v.length ? (v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2) : NaN;
};
const of = (program, files, key) => median(rows.filter((r) => r.program === program && r.files === files).map((r) => r[key]));
const figures = [
  ['launch -> rows, 1,000 files (ms)', 1000, 'rows_ms', 1.0, 'le'],
  ['launch -> rows, 100,000 files (ms)', 100000, 'rows_ms', 0.5, 'le'],
  ['launch -> first paint, 1,000 files (ms)', 1000, 'window_ms', null],
  ['click on a row -> selected (ms)', 100000, 'click_ms', null],
  ['End -> last rows of 100,000 (ms)', 100000, 'end_ms', 1.0, 'le'],
  ['End -> the list settled (icons and all) (ms)', 100000, 'end_settled_ms', null],
  ['End -> 20,000 pictures settled, as icons (ms)', 20000, 'end_settled_ms', 1.0, 'le'],
  ['End -> first change, as icons (ms)', 20000, 'end_ms', null],
  ['RSS of the process tree after 100,000 (MiB)', 100000, 'rss_mib', 1.5, 'le'],
  ['  of it the web process (MiB)', 100000, 'web_rss_mib', null],
  ['wheel scrolling (frames/s)', 100000, 'fps', null],
];
const pad = (s, n) => String(s).padEnd(n);
console.log('\nKelo / Double Commander (medians; the goal where the issue sets one)');
for (const [label, files, key, goal] of figures) {
  const k = of('kelo', files, key), d = of('doublecmd', files, key);
  const ratio = Number.isFinite(k) && Number.isFinite(d) && d > 0 ? (k / d).toFixed(2) + 'x' : '-';
  console.log(pad(label, 48) + pad(ratio, 9) + (goal ? `goal <= ${goal}x` : ''));
}
console.log('\nmedians' + ' '.repeat(41) + pad('Kelo', 10) + 'Double Commander');
for (const [label, files, key] of figures) {
  const k = of('kelo', files, key), d = of('doublecmd', files, key);
  console.log(pad(label, 48) + pad(Number.isFinite(k) ? k : '-', 10) + (Number.isFinite(d) ? d : '-'));
}
console.log('\ngoal for Kelo: wheel scrolling >= 50 frames/s');
const firstColour = (program) => {
  const counts = {};
  for (const r of rows.filter((x) => x.program === program && x.first_colour)) counts[r.first_colour] = (counts[r.first_colour] ?? 0) + 1;
  return Object.entries(counts).sort((a, b) => b[1] - a[1])[0]?.[0] ?? '-';
};
console.log(`colour of the first frame: Kelo ${firstColour('kelo')} (its page's background is #f3f5f8), Double Commander ${firstColour('doublecmd')}`);
EOF
echo "Kelo alone, bridge round trips (median): ${trip#ROUNDTRIP }"
