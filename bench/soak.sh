#!/bin/sh
# Soak test: the window with a generated clip as its camera for MINUTES (default 60), at the
# lowest priority. Samples go to BUILD_DIR/soak/samples.csv; exits non-zero if the day's log
# does not hold exactly the rows the window published.
# Usage: bench/soak.sh [BUILD_DIR] [MINUTES]
set -eu
build=${1:-build}
minutes=${2:-60}
out="$build/soak"
rm -rf "$out/work"
mkdir -p "$out"
# Two minutes of clip: shorter than the run, so the restart at its end is soaked too.
[ -f "$out/clip.avi" ] || "$build/bench/quorvel-soak-clip" "$out/clip.avi" 120
echo "[soak] $minutes min, samples in $out/samples.csv"
nice -n 19 "$build/quorvel-soak" "$out/clip.avi" "$minutes" "$out/work" | tee "$out/samples.csv"
