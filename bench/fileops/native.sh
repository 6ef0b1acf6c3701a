#!/usr/bin/env bash
# File operations asked for by the main window of the native host (build/kelo under Xvfb, WebKitGTK, the test
# hooks and a page script, native_page.js), each beside its command-line tool, in turns taken in alternation
# (Kelo first in even turns, the tool first in odd ones), each after the turn's files have reached the disk:
# a queued copy of one large file beside cp (and both followed by sync), the removal of a folder of FILES
# small files beside rm -r, a queued move of FILES small files given one by one to /dev/shm beside mv, and the
# sizes of 40 folders holding 5 x FILES files beside du -s. The main window shows a board whose one tile shows
# the folder the work happens in, so its pane watches it and its transfer centre draws every update; the tree
# of the sizes and the go files lie apart from it, since every request for sizes (the pane's after a change)
# supersedes the one under way, which then answers only the folders it finished. Such a short answer fails
# the run.
#   bench/fileops/native.sh [FILES=20000] [LARGE_MIB=2048] [TURNS=3]   (after scripts/build)
set -uo pipefail
source "$(dirname "$0")/../../tests/smoke/support/native_host.sh"
count=${1:-20000}
large_mib=${2:-2048}
turns=${3:-3}
work="$tmp/home/work"
go="$tmp/go"
sizes="$tmp/home/sizes"
far=$(mktemp -d /dev/shm/kelo-bench-XXXXXX)
trap 'cleanup; rm -rf "$far"' EXIT
mkdir -p "$work/large" "$go"

block=$(printf 'k%.0s' $(seq 2048))
small=$(printf 'k%.0s' $(seq 512))
flat() {  # flat FOLDER: FILES files of 2 KiB
  mkdir -p "$1"
  for ((i = 0; i < count; i++)); do printf '%s' "$block" >"$1/f$i.txt"; done
}
settle() {
  sync
  sleep 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The board the main window opens on: one tile on the work folder.
boards="$tmp/home/.local/share/com.kelo.app/boards"
mkdir -p "$boards"
printf '{"id":"bench","name":"bench","tiles":[{"id":"bench-t0","data":{"kind":"folder","tabs":{"paths":["%s"],"active":0}}}],"activeTileId":"bench-t0","createdMs":1,"updatedMs":1}' \
  "$work" >"$boards/bench.json"
printf 'bench' >"$boards/current"

head -c "${large_mib}M" /dev/urandom >"$work/large/big.bin"
cat "$work/large/big.bin" >/dev/null
# The sizes' tree, renamed for each turn: the host keeps a size for a minute.
per_folder=$(((count * 5 + 39) / 40))
for ((f = 0; f < 40; f++)); do
  top=$(printf '%s0/d%02d' "$sizes" "$f")
  for ((i = 0; i < per_folder; i++)); do
    ((i % 100 == 0)) && mkdir -p "$top/s$((i / 100))"
    printf '%s' "$small" >"$top/s$((i / 100))/f$i"
  done
done
du -s "${sizes}0" >/dev/null

page="$tmp/page.js"
printf 'window.__KELO_BENCH__ = { work: "%s", far: "%s", go: "%s", sizes: "%s", count: %d, turns: %d };\n' \
  "$work" "$far" "$go" "$sizes" "$count" "$turns" >"$page"
cat "$repo/bench/fileops/native_page.js" >>"$page"
start_display
start_host "$page"

# kelo_turn NAME T: lets the page take turn T of NAME and answers its line.
kelo_turn() {
  touch "$go/go-$1-$2"
  for _ in $(seq 6000); do
    local line
    line=$(grep -m1 "^FILEOPS $1 turn=$2 " "$log") && { echo "$line"; return 0; }
    grep -q '^FILEOPS failed' "$log" && fail "$(grep '^FILEOPS failed' "$log")"
    kill -0 "$kelo_pid" 2>/dev/null || fail "the host ended"
    sleep 0.05
  done
  fail "no line for $1 turn $2"
}
# tool_turn COMMAND: its time in ms.
tool_turn() {
  local start
  start=$(now_ms)
  sh -c "$1" || echo "failed: $1" >&2
  echo $(($(now_ms) - start))
}
declare -A kelo tool
# pair NAME T PREPARE TOOL_COMMAND [SYNCED]: one turn of each side, in the turn's order.
pair() {
  local name=$1 t=$2 line ours theirs ours_sync=0 theirs_sync=0
  eval "$3"
  settle
  if ((t % 2)); then
    theirs=$(tool_turn "$4")
    [ -n "${5:-}" ] && theirs_sync=$(tool_turn sync)
  fi
  line=$(kelo_turn "$name" "$t") || exit 1
  ours=$(echo "$line" | sed 's/.* ms=\([0-9.]*\).*/\1/')
  [ -n "${5:-}" ] && ours_sync=$(tool_turn sync)
  if ((t % 2 == 0)); then
    theirs=$(tool_turn "$4")
    [ -n "${5:-}" ] && theirs_sync=$(tool_turn sync)
  fi
  kelo[$name]+="$ours "
  tool[$name]+="$theirs "
  if [ -n "${5:-}" ]; then
    kelo[$name+sync]+="$(awk -v a="$ours" -v b="$ours_sync" 'BEGIN { print a + b }') "
    tool[$name+sync]+="$((theirs + theirs_sync)) "
  fi
  echo "  ${line#FILEOPS }   tool ${theirs} ms" >&2
}

for ((t = 0; t < turns; t++)); do
  pair copy "$t" "mkdir -p '$work/cp$t'" "cp -- '$work/large/big.bin' '$work/cp$t/'" synced
  rm -rf "$work/large-dest$t" "$work/cp$t"
done
for ((t = 0; t < turns; t++)); do
  pair remove "$t" "flat '$work/tree$t'; flat '$tmp/rm$t'" "rm -r -- '$tmp/rm$t'"
done
for ((t = 0; t < turns; t++)); do
  pair move "$t" "flat '$work/move$t'; flat '$work/mv$t'; mkdir -p '$far/mv$t'" \
    "cd '$work/mv$t' && mv -- * '$far/mv$t/'"
  rm -rf "$far/dest$t" "$far/mv$t" "$work/move$t" "$work/mv$t"
done
for ((t = 0; t < turns; t++)); do
  [ "$t" -gt 0 ] && mv "$sizes$((t - 1))" "$sizes$t"
  pair sizes "$t" ":" "du -s -- '$sizes$t'/d* >/dev/null"
done
grep -q '^FILEOPS end' "$log" || sleep 1
stop_host

row() {  # row LABEL KEY TOOL
  awk -v label="$1" -v tool="$3" -v k="${kelo[$2]}" -v o="${tool[$2]}" '
  function sort(v, n,    i, j, x) { for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j > 0 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x } }
  BEGIN {
    n = split(k, a, " "); split(o, b, " ")
    for (i = 1; i <= n; i++) { r[i] = a[i] / b[i]; ka[i] = a[i]; ta[i] = b[i] }
    sort(r, n); sort(ka, n); sort(ta, n); m = int((n + 1) / 2)
    printf "%-46s Kelo / %-9s = %.2f (%.2f-%.2f)   Kelo %.0f ms   %s %.0f ms\n", label, tool, r[m], r[1], r[n], ka[m], tool, ta[m]
  }'
}
echo "native window, $turns turns"
row "copy of one $large_mib MiB file, queued" copy cp
row "the same, then sync" copy+sync "cp + sync"
row "removal of a folder of $count files" remove "rm -r"
row "move of $count files to another file system" move mv
row "sizes of 40 folders of $((count * 5)) files" sizes "du -s"
