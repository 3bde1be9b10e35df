#!/bin/sh
# Runs every fuzz target for a set time, one after the other, at the lowest priority.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# FUZZ_RUNS, when set, ends a target earlier once it has run that many inputs.
# The corpus grows in BUILD_DIR/corpus/<target> (seeded by fuzz_seeds on first use); inputs that
# crash or fail a check land in BUILD_DIR/findings/<target>/. The generous time-out per input is
# for a loaded machine, where a process at the lowest priority can wait many seconds for a core.
set -eu
build=$1
seconds=$2
shift 2
targets=${*:-settings_loader csv_row worker_answer plain_text}

"$build/fuzz/fuzz_seeds" "$build/seeds"
status=0
for target in $targets; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    echo "[fuzz] $target for $seconds s"
    nice -n 19 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -runs="${FUZZ_RUNS:--1}" -print_final_stats=1 \
        -artifact_prefix="$findings/" -timeout=60 -rss_limit_mb=2048 \
        "$corpus" "$build/seeds/$target" 2>"$build/fuzz-$target.log" || status=1
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^(==[0-9]+==ERROR|SUMMARY)' \
        "$build/fuzz-$target.log" || true
done
exit $status
