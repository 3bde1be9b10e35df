#!/usr/bin/env bash
# Still photos in bulk, side by side in one run: photos per second and read rate of
#   quorvel-scan (its default reading), with one job and with a job per core,
#   quorvel-scan --thorough, with one job and with a job per core,
#   ZXing-C++ alone in one process (ReadBarcodes with its default options, every format),
# on the real photos and on a generated set, every run judged by the same rules
# (tools/scan/evaluation.*: NAME.txt and NAME.also beside each image).
#
#   bench/batch_bench.sh [BUILD_DIR]         (default: build)
#
#   BATCH_PHOTOS  the real photos (default ../shared/corpus/real-photos; read where they are)
#   BATCH_SET     the generated set: "basic" (the synthetic corpus, default) or a set name that
#                 build/bench/quorvel-corpus knows (anywhere, multi, ...); written into BUILD_DIR;
#                 "none" reads the real photos alone
#   BATCH_EVERY   read 1 scene in N of the generated set, in name order (default 4: 47 of the
#                 basic set's 188, every symbology and kind of scene; 1 reads them all)
#   BATCH_PHOTOS_EVERY  the same for the real photos (default 1: all of them), read through links
#                 in BUILD_DIR to where they are
#   BATCH_JOBS    the job count of the every-core runs (default: the machine's cores)
#
# Read rate = codes read / codes expected; "code-free w/ read" = code-free photos with a wrong
# read / code-free photos, both as `quorvel-scan --expect` prints them in its figures line.
# Photos per second are over the whole run, the start of the engine workers included.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
photos=${BATCH_PHOTOS:-../shared/corpus/real-photos}
set_name=${BATCH_SET:-basic}
jobs=${BATCH_JOBS:-$(nproc)}
every=${BATCH_EVERY:-4}
photos_every=${BATCH_PHOTOS_EVERY:-1}
scan="$build/quorvel-scan"
alone="$build/bench/quorvel-zxing-alone"
corpus_tool="$build/bench/quorvel-corpus"
work="$build/batch-bench"

for tool in "$scan" "$alone" "$corpus_tool"; do
  [ -x "$tool" ] || { echo "bench-batch: $tool is missing (build first)" >&2; exit 1; }
done
mkdir -p "$work"

echo "commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- 2>/dev/null || echo ' (with changes not committed)'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# The generated set, written again whenever the generator is newer than it.
generated="$work/set-$set_name"
if [ "$set_name" = none ]; then :
elif [ ! -f "$generated/.written" ] || [ "$corpus_tool" -nt "$generated/.written" ]; then
  echo "[bench-batch] writing the generated set '$set_name' into $generated" >&2
  rm -rf "$generated"
  if [ "$set_name" = basic ]; then "$corpus_tool" "$generated" >&2
  else "$corpus_tool" "$generated" "$set_name" >&2; fi
  touch "$generated/.written"
fi

# sample FOLDER N NAME: 1 image in N of FOLDER, in name order, as links (the image and its
# sidecars) in a folder of the bench's own; prints that folder (FOLDER itself for N = 1).
sample() {
  local folder=$1 n=$2 to="$work/$3-1-in-$2"
  if [ "$n" -le 1 ]; then echo "$folder"; return; fi
  rm -rf "$to" && mkdir -p "$to"
  find "$folder" -maxdepth 1 -type f | grep -iE '\.(png|jpe?g|bmp|tiff?|webp|p[gpbn]m|jp2)$' | sort |
    awk -v n="$n" '(NR - 1) % n == 0' | while read -r image; do
      stem=${image%.*}
      for f in "$image" "$stem.txt" "$stem.also"; do
        if [ -e "$f" ]; then ln -s "$(realpath "$f")" "$to/"; fi
      done
    done
  echo "$to"
}
in_n() { [ "$1" -gt 1 ] && echo ", 1 in $1"; true; }

sets=()
if [ -d "$photos" ]; then
  sets+=("real photos$(in_n "$photos_every")|$(sample "$photos" "$photos_every" photos)")
else
  echo "[bench-batch] no real photos at $photos (BATCH_PHOTOS): that set is skipped" >&2
fi
[ "$set_name" = none ] ||
  sets+=("generated set $set_name$(in_n "$every")|$(sample "$generated" "$every" "set-$set_name")")

now() { date +%s.%N; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }

# row LABEL SECONDS FIGURES_LINE: one line of the table from a figures line (its name may hold
# spaces: the numbers are counted from the end of the part before "|").
row() {
  local label=$1 seconds=$2
  awk -v label="$label" -v s="$seconds" '{
      split($0, halves, "|"); n = split(halves[1], f, " ")
      split(f[n], free, "/")
      images = f[n-5] + free[2]
      printf "  %-44s %8.2f %7d %6d %6d %7s %9s %10s\n", label, images / s, images, f[n-5], f[n-4], f[n-3], f[n-2], f[n]
    }' <<<"$3"
}

# scan_run LABEL FOLDER OPTION...: quorvel-scan --expect over FOLDER, timed.
scan_run() {
  local label=$1 folder=$2; shift 2
  local out="$work/run.out" err="$work/run.err" start end status=0
  echo "[bench-batch] $label over $folder" >&2
  start=$(now)
  "$scan" --expect "$@" "$folder" >"$out" 2>"$err" || status=$?
  end=$(now)
  local figures
  figures=$(awk 'f { print; exit } /^rules .*codes .*read .*rate/ { f = 1 }' "$out")
  if [ -n "$figures" ]; then
    row "$label" "$(seconds_between "$start" "$end")" "$figures"
  elif [ "$status" -eq 2 ] && grep -q -- "--jobs" "$err"; then
    printf "  %-44s (this quorvel-scan has no --jobs yet)\n" "$label"
    return 2
  else
    printf "  %-44s failed (exit %d): %s\n" "$label" "$status" "$(tail -1 "$err")"
  fi
}

for s in "${sets[@]}"; do
  name=${s%%|*} folder=${s#*|}
  echo
  echo "$name: $folder"
  printf "  %-44s %8s %7s %6s %6s %7s %9s %10s\n" "" "photos/s" "photos" "codes" "read" "rate" "wrong" "code-free w/ read"
  for mode in "quorvel-scan|" "quorvel-scan --thorough|--thorough"; do
    label=${mode%%|*} option=${mode#*|}
    job_counts=(1)
    [ "$jobs" -gt 1 ] && job_counts+=("$jobs")
    for j in "${job_counts[@]}"; do
      if ! scan_run "$label --jobs $j" "$folder" ${option:+"$option"} --jobs "$j"; then
        # Without --jobs the tool runs one still at a time: measured once, as it is.
        scan_run "$label (one job, no --jobs)" "$folder" ${option:+"$option"} || true
        break
      fi
    done
  done
  echo "[bench-batch] zxing alone over $folder" >&2
  start=$(now)
  "$alone" "$folder" >"$work/alone.out" 2>"$work/alone.err" || true
  end=$(now)
  figures=$(awk 'f { print; exit } /^rules .*codes .*read .*rate/ { f = 1 }' "$work/alone.out")
  if [ -n "$figures" ]; then
    row "ZXing-C++ alone (one thread)" "$(seconds_between "$start" "$end")" "$figures"
    crashes=$(sed -n 's/.*crashes \([0-9]*\).*/\1/p' "$work/alone.out")
    if [ "${crashes:-0}" -gt 0 ]; then
      printf "  %-44s %s photos stopped ZXing-C++ (counted as read with nothing)\n" "" "$crashes"
    fi
  else
    printf "  %-44s failed: %s\n" "ZXing-C++ alone (one thread)" "$(tail -1 "$work/alone.err")"
  fi
done
