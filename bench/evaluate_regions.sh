#!/usr/bin/env bash
# Read rates with and without the region stage, on the "anywhere" scenes and on the real photos,
# beside each engine alone on the whole frame and the stage alone; the stage's time per frame at
# 720p, 1080p and 4K. Writes its section of docs/read-rates.md and docs/performance.md and the
# plot docs/region-stage.png. Slow: run it under `nice -n 19`.
#
#   bench/evaluate_regions.sh [BUILD_DIR]     (default: build)
#
# The most telling runs come first; REPORT_ONLY=1 writes the documents from the reports there are.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/evaluation_common.sh
build=${1:-build}
scan="$build/quorvel-scan"
stage="$build/bench/quorvel-region-stage"
corpus="$build/corpus-anywhere"
# The shared photos lie beside the main checkout; a worktree sits one level further down.
photos="${REAL_PHOTOS:-../shared/corpus/real-photos}"
[ -d "$photos" ] || photos="../../shared/corpus/real-photos"
out="$build/evaluation-regions"
mkdir -p "$out"

held_out="$build/corpus-anywhere-held-out"
if [ ! -f "$corpus/none-09.txt" ]; then
  echo "[regions] generating the anywhere scenes in $corpus"
  "$build/bench/quorvel-corpus" "$corpus" anywhere >/dev/null
fi
if [ ! -f "$held_out/none-09.txt" ]; then
  echo "[regions] generating the held-out anywhere scenes in $held_out"
  "$build/bench/quorvel-corpus" "$held_out" anywhere-held-out >/dev/null
fi

# name|frames per image|--without list. The pipelines read every image as a burst of
# PIPELINE_FRAMES frames (default 3, a still held before the camera); each engine alone reads it
# once, which is all a shared machine has time for (so ITF, confirmed on its third sighting,
# reads nothing there).
pipeline_frames=${PIPELINE_FRAMES:-3}
configs=(
  "with-stage|$pipeline_frames|"
  "without-stage|$pipeline_frames|regions"
  "zxing|1|zbar,dmtx,pdf417,opencv-barcode,regions"
  "zbar+libdmtx|1|zxing,pdf417,opencv-barcode,regions"
  "pdf417-decoder|1|zbar,zxing,dmtx,opencv-barcode,regions"
  "opencv|1|zbar,zxing,dmtx,pdf417,regions"
)
photo_configs=("with-stage|$pipeline_frames|" "without-stage|$pipeline_frames|regions")

# REGION_RUNS="anywhere-without-stage time ..." limits the run to the named steps (SET-CONFIG,
# SET-stage-alone, time); the reports of earlier runs stay.
wanted() { [ -z "${REGION_RUNS:-}" ] || [[ " $REGION_RUNS " == *" $1 "* ]]; }

run() {  # set folder config
  local name=${3%%|*} rest=${3#*|}
  local frames=${rest%%|*} without=${rest#*|}
  wanted "$1-$name" || return 0
  echo "[regions] $1 / $name"
  local args=(--json --frames "$frames")
  [ -n "$without" ] && args+=(--without "$without")
  "$scan" "${args[@]}" "$2" >"$out/$1-$name.jsonl" 2>/dev/null || true
  "$stage" tally "$out/$1-$name.jsonl" "$2" >"$out/$1-$name.txt"
}
# The stage alone runs in this process: an engine that aborts ends that run, not the evaluation.
stage_alone() {  # set folder
  wanted "$1-stage-alone" || return 0
  echo "[regions] $1 / stage alone"
  "$stage" read "$2" >"$out/$1-stage-alone.txt" || echo "[regions] $1 / stage alone ended early"
}
if [ -z "${REPORT_ONLY:-}" ]; then
  stage_alone anywhere "$corpus"
  if wanted time; then
    echo "[regions] stage time per frame"
    "$stage" time "$corpus" >"$out/time.txt"
  fi
  run anywhere "$corpus" "${configs[0]}"
  run anywhere "$corpus" "${configs[1]}"
  if [ -d "$photos" ]; then
    stage_alone real-photos "$photos"
    for c in "${photo_configs[@]}"; do run real-photos "$photos" "$c"; done
  else
    echo "[regions] no real photos at $photos (set REAL_PHOTOS): their sections are skipped" >&2
  fi
  # Other texts, another seed: a check that what was tuned on the first set holds.
  stage_alone held-out "$held_out"
  for c in "${photo_configs[@]}"; do run held-out "$held_out" "$c"; done
  for c in "${configs[@]:2}"; do run anywhere "$corpus" "$c"; done
fi

# column: rate of a group in a report; total: a column of the TOTAL row.
rate() { [ -f "$1" ] && awk -v g="$2" '$1==g && NF>=9 {print $4}' "$1" || echo "not run"; }
total() { [ -f "$1" ] && awk -v c="$2" '$1=="TOTAL" {print $c}' "$1" || echo "-"; }

section() {  # set, configuration names...
  local set=$1; shift
  local header="| symbology |" rule="|---|"
  for c in "$@"; do header+=" $c |"; rule+="---|"; done
  echo "$header"; echo "$rule"
  for g in $(awk 'NF>=9 && $1!="group" && $1!="TOTAL" && $1!="several" && $1!="none" {print $1}' "$out/$set-with-stage.txt"); do
    local row="| $g |"
    for c in "$@"; do row+=" $(rate "$out/$set-$c.txt" "$g") |"; done
    echo "$row"
  done
  local row="| **all codes** |"
  for c in "$@"; do row+=" **$(rate "$out/$set-$c.txt" TOTAL)** |"; done
  echo "$row"
  echo
  echo "| configuration | codes | read | wrong texts | code-free scenes | reads on them |"
  echo "|---|---|---|---|---|---|"
  for c in "$@"; do
    echo "| $c | $(total "$out/$set-$c.txt" 2) | $(total "$out/$set-$c.txt" 3) | $(total "$out/$set-$c.txt" 5) | $(total "$out/$set-$c.txt" 6) | $(total "$out/$set-$c.txt" 7) |"
  done
}

names=(with-stage without-stage zxing zbar+libdmtx pdf417-decoder opencv stage-alone)
{
  echo "## Region stage: codes anywhere in the picture"
  echo
  echo "Generated by \`bench/evaluate_regions.sh\` on $(date -u +%Y-%m-%d) ($(nproc) cores), commit $(git rev-parse --short HEAD). A code counts as"
  echo "read when its text was published (the same code in another engine's form counts: a UPC-A"
  echo "with EAN-13's leading 0, a UPC-E written out, Codabar with its start and stop characters);"
  echo "a wrong text is any other published text. \"with-stage\" and \"without-stage\" are the whole"
  echo "pipeline reading each image as a burst of $pipeline_frames frame(s); the engines alone are the"
  echo "pipeline with every other engine left out, reading each image once. ITF is confirmed on its"
  echo "third sighting and a frame is one sighting, so with fewer than 3 frames no pipeline publishes"
  echo "an ITF here. \"stage-alone\" is the region stage's engine half by itself, one read per"
  echo "image, ungated."
  echo
  echo "### Anywhere scenes ($(total "$out/anywhere-with-stage.txt" 2) codes in $(ls "$corpus"/*.txt | wc -l) scenes)"
  echo
  echo "Each symbology 10 times at a random place (a quarter in a corner), 2 to 6 pixels a module,"
  echo "turned by any angle, most in perspective, on plain, grained or cluttered backgrounds, with"
  echo "blur, noise, low contrast, uneven light and JPEG drawn at random from a fixed seed; 8 scenes"
  echo "of 3 codes; 10 scenes with clutter and no code. Generated by \`quorvel-corpus DIR anywhere\`."
  echo
  section anywhere "${names[@]}"
  if [ -f "$out/anywhere-stage-alone.txt" ]; then
    echo
    echo "Missed by the stage alone (PART: some codes of the scene):"
    echo "$(awk '$1=="MISS" || $1=="PART" {n=split($2,p,"/"); printf "%s%s%s", sep, ($1=="PART" ? "PART " : ""), p[n]; sep=", "}' "$out/anywhere-stage-alone.txt")."
    echo
    echo "What they are (looked at with \`quorvel-region-stage show\` on 2026-12-15): the scene number"
    echo "gives the module size (2, 3, 4, 6 px for numbers 0, 1, 2, 3 modulo 4), and most misses are"
    echo "2-pixel modules under blur or low contrast. Data Matrix misses most: small symbols that the"
    echo "dense-edge search, at half the frame's resolution, does not set apart from the background, or"
    echo "that are proposed but too blurred for ZXing-C++ (libdmtx, tried on the unread matrix regions,"
    echo "read one more of them for several milliseconds a region, and was left out). PDF417: a large"
    echo "stack in a corner that runs into printed text becomes one region with it, or two halves."
    echo "Aztec: two 2-pixel symbols, one heavily blurred, one inside a label whose outline is proposed"
    echo "in place of the symbol's."
  fi
  if [ -f "$out/held-out-with-stage.txt" ]; then
    echo
    echo "### Held-out anywhere scenes ($(total "$out/held-out-with-stage.txt" 2) codes in $(ls "$held_out"/*.txt | wc -l) scenes)"
    echo
    echo "The same kinds of scene with other texts, another seed and 15 codes of each symbology"
    echo "(\`quorvel-corpus DIR anywhere-held-out\`), generated after the stage was tuned and read only"
    echo "to check that what was tuned on the first set holds."
    echo
    section held-out with-stage without-stage stage-alone
  fi
  if [ -f "$out/real-photos-with-stage.txt" ]; then
    echo
    echo "### Real photos"
    echo
    section real-photos with-stage without-stage stage-alone
    if ! grep -q '^TOTAL' "$out/real-photos-stage-alone.txt"; then
      echo
      echo "The stage alone runs in the evaluating process: it ended when an engine aborted the"
      echo "process on a photo at or after \`$(basename "$(tail -1 "$out/real-photos-stage-alone.txt" | cut -f2)")\` (its output is buffered)."
      echo "In the program the stage runs in a worker, which only loses that frame's regions."
    fi
  fi
  echo
  echo "![Read rate per symbology on the anywhere scenes](region-stage.png)"
} >"$out/read-rates-section.md"
replace_section docs/read-rates.md region-stage "$out/read-rates-section.md"

{
  echo "## Region stage: time per frame"
  echo
  echo "\`quorvel-region-stage time $corpus\` ($(date -u +%Y-%m-%d), $(nproc) cores): the stage's engine"
  echo "half alone, single-threaded as in its worker, processor time of that thread, each anywhere"
  echo "scene scaled to the frame size and read twice. Budget: 40 ms of one core at 1080p."
  echo
  echo "| frame | frames | mean ms | p95 ms | ms per megapixel |"
  echo "|---|---|---|---|---|"
  awk 'NR>1 {printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5}' "$out/time.txt"
  echo
  echo "Time grows far less than the pixels: the search runs on a copy reduced to at most 960 pixels"
  echo "wide, and the engines' reads are bounded by the frame's budget of 1.2 M pixels, which every"
  echo "engine call spends (plain, contrast-stretched and levelled reads, ZBar's squeezed one). On"
  echo "this shared virtual machine the figures of one build vary between runs: five runs on"
  echo "2026-12-15 gave 17.1 to 22.3 ms mean and 28.7 to 38.8 ms p95 at 1080p (four of them 28.7 to"
  echo "30.8 ms)."
} >"$out/performance-section.md"
replace_section docs/performance.md region-stage "$out/performance-section.md"

data="$out/plot.dat"
{
  echo "group ${names[*]}"
  for g in $(awk 'NF>=9 && $1!="group" && $1!="none" {print $1}' "$out/anywhere-with-stage.txt"); do
    printf "%s" "$g"
    for c in "${names[@]}"; do printf " %s" "$(rate "$out/anywhere-$c.txt" "$g" | tr -d '%')"; done
    echo
  done
} >"$data"
plot_read_rates "$data" docs/region-stage.png \
  "Read rate per symbology, anywhere scenes: pipeline with and without the region stage, each engine alone" 1300
echo "[regions] wrote docs/read-rates.md, docs/performance.md and docs/region-stage.png"
