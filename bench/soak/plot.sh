#!/bin/sh
# Plots the samples of one or more soak runs: resident memory of the window and of its engine
# workers, and the window's open descriptors, per minute.
# Usage: bench/soak/plot.sh OUT.png SAMPLES [SAMPLES...]   (SAMPLES: what bench/soak.sh printed)
set -eu
out=$1
shift
plots=""
run=0
for samples in "$@"; do
    run=$((run + 1))
    data="${TMPDIR:-/tmp}/quorvel-soak-$run.dat"
    grep '^sample' "$samples" | tr ',' ' ' > "$data"
    plots="$plots${plots:+, }'$data' using 2:(\$3/1024) with lines lw 2 dt $run title 'run $run: window (MiB)'"
    plots="$plots, '$data' using 2:(\$5/1024) with lines lw 2 dt $run title 'run $run: engine workers (MiB)'"
    plots="$plots, '$data' using 2:4 axes x1y2 with steps dt $run title 'run $run: descriptors'"
done
gnuplot <<GP
set terminal pngcairo size 900,520 font "DejaVu Sans,10"
set output "$out"
set title "Soak: the window with a clip as its camera, auto-save on"
set xlabel "minute"
set ylabel "resident memory (MiB)"
set y2label "open descriptors of the window"
set ytics nomirror
set y2tics
set yrange [0:*]
set y2range [0:40]
set key below
plot $plots
GP
