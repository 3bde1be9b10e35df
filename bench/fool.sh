#!/usr/bin/env bash
# Pictures built to fool a reader, read by the scan tool as a user runs it (every engine, one row
# per code, a burst of identical frames a still, the pictures one after the other in one run):
# wrong rows, rows on code-free scenes, codes logged twice and the read rate, on a set and on its
# held-out twin (another seed, the same ranges).
#
#   bench/fool.sh [BUILD_DIR]     (default: build; make bench-fool)
#
# FOOL_COPIES=N writes N times as many pictures of each kind (default 1: 118 a set). The two sets
# are read side by side (the scan tool's clock is simulated: time changes no row).
# FOOL_COMPARE_RULES=1 adds the scan tool's figures with each screening rule switched off.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scan="$build/quorvel-scan"
out="$build/fool"
mkdir -p "$out"

# name:seed. The twin's seed is never tuned against: change neither to make a figure better.
sets=("set:20261217" "twin:73")

for s in "${sets[@]}"; do
  name=${s%%:*} seed=${s#*:}
  # Writing a set takes minutes: a set written by this very generator with this seed is kept.
  copies=${FOOL_COPIES:-1}
  stamp="$seed $copies $(sha1sum "$build/bench/quorvel-fool" | cut -d' ' -f1)"
  if [ "$(cat "$out/$name.stamp" 2>/dev/null)" != "$stamp" ]; then
    "$build/bench/quorvel-fool" write "$out/$name" "$seed" "$copies" | sed "s/^/[bench-fool] /"
    echo "$stamp" >"$out/$name.stamp"
  fi
done

read_set() {
  local name=$1 started
  started=$(date +%s)
  "$scan" --json --one-row-per-code "$out/$name" >"$out/$name.jsonl" 2>"$out/$name.err" || true
  echo "[bench-fool] $name read in $(( $(date +%s) - started )) s (rows: $out/$name.jsonl)"
  if [ "${FOOL_COMPARE_RULES:-0}" = 1 ]; then
    "$scan" --expect --compare-rules --one-row-per-code "$out/$name" >"$out/$name-rules.txt" 2>/dev/null || true
  fi
}
for s in "${sets[@]}"; do read_set "${s%%:*}" & done
wait

echo
echo "[bench-fool] commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(date -u +%Y-%m-%d)"
for s in "${sets[@]}"; do
  name=${s%%:*}
  echo
  echo "== $name (seed ${s#*:}) =="
  "$build/bench/quorvel-fool" tally "$out/$name" "$out/$name.jsonl" | tee "$out/$name-table.txt"
  if [ -f "$out/$name-rules.txt" ]; then
    echo "-- screening rules (scan tool's own judging, distinct wrong texts) --"
    sed -n '/^rules /,$p' "$out/$name-rules.txt"
  fi
done
