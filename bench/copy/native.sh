#!/usr/bin/env bash
# The paste of many small files given one by one in Kelo's native window (build/kelo under Xvfb, WebKitGTK),
# beside `cp -- src/* dest/`: from the page's transfer_enqueue to the job's last update reaching the page, best
# of TURNS, with how many updates reached the page and the longest time the transfer centre's progress line
# stood still. The cp turns come before and after the host's, best of all of them.
#   bench/copy/native.sh [FILES=20000] [TURNS=3]   (after scripts/build)
set -uo pipefail
source "$(dirname "$0")/../../tests/smoke/support/native_host.sh"
count=${1:-20000}
turns=${2:-3}

src="$tmp/home/src"
mkdir -p "$src"
block=$(printf 'k%.0s' $(seq 2048))
for ((i = 0; i < count; i++)); do printf '%s' "$block" >"$src/f$i.txt"; done
cat "$src"/* >/dev/null

cp_best=""
time_cp() {
  local dest="$tmp/cp$1" start end ms
  mkdir -p "$dest"
  start=$(date +%s%N)
  cp -- "$src"/* "$dest/"
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  rm -rf "$dest"
  sync
  if [ -z "$cp_best" ] || [ "$ms" -lt "$cp_best" ]; then cp_best=$ms; fi
}
for ((t = 0; t < turns; t++)); do time_cp "a$t"; done

page="$tmp/page.js"
printf 'window.__KELO_BENCH__ = { src: "%s", dest: "%s", count: %d, turns: %d };\n' \
  "$src" "$tmp/home/queue" "$count" "$turns" >"$page"
cat "$repo/bench/copy/native_page.js" >>"$page"
start_display
start_host "$page"
for _ in $(seq 6000); do
  grep -q '^COPY \(end\|failed\)' "$log" 2>/dev/null && break
  kill -0 "$kelo_pid" 2>/dev/null || fail "the host ended"
  sleep 0.1
done
grep -q '^COPY end' "$log" || fail "the page did not finish: $(grep '^COPY' "$log")"
stop_host
for ((t = 0; t < turns; t++)); do time_cp "b$t"; done

best=$(grep '^COPY turn=' "$log" | awk '{ split($3, m, "="); print m[2], $0 }' | sort -n | head -1 | cut -d' ' -f2-)
ms=$(echo "$best" | sed 's/.* ms=\([0-9.]*\).*/\1/')
awk -v q="$ms" -v c="$cp_best" -v n="$count" \
  'BEGIN { printf "%d x 2 KiB given one by one, native window   queue / cp = %.2f   queue %.1f ms   cp %d ms\n", n, q / c, q, c }'
echo "(best turn: ${best#COPY })"
grep '^COPY turn=' "$log" | sed 's/^COPY /  /'
