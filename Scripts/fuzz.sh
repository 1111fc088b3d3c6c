#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset, in build-fuzz/) and runs every one of them for
# SECONDS (default 60), all at once, one process each. Usage:
#   bash Scripts/fuzz.sh [--short] [SECONDS]
# --short leaves out the targets declared NOT_IN_SHORT_RUN (Fuzz/CMakeLists.txt); the test
# suite runs `--short 20` so that a regression is caught.
#
# Each target's corpus grows in build-fuzz/fuzz-runs/corpus/<target>/ (seeded from the tree,
# Fuzz/README.md), its log is build-fuzz/fuzz-runs/logs/<target>.log, and an input that crashes
# it, leaks, hangs or runs out of memory is kept in build-fuzz/fuzz-runs/crashes/<target>/. The
# script prints each target's executions and exits 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

short=0
if [[ "${1:-}" == "--short" ]]; then
  short=1
  shift
fi
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds == 0)) || (($# > 1)); then
  echo "usage: bash Scripts/fuzz.sh [--short] [SECONDS]  (SECONDS: a whole number above 0)" >&2
  exit 1
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null

runs=build-fuzz/fuzz-runs
mkdir -p "$runs/logs"
names=()
pids=()
while IFS=$'\t' read -r name binary in_short options seed_dirs; do
  if ((short)) && [[ "$in_short" != yes ]]; then
    echo "$name: left out of the short run (${in_short#no: })"
    continue
  fi
  mkdir -p "$runs/corpus/$name" "$runs/crashes/$name"
  # The first folder takes the new inputs; the seed folders are only read. An input counts as
  # hung after 30 s: far beyond the slowest seen (under a second), even on a busy machine.
  IFS=$'\t' read -r -a seeds <<<"$seed_dirs"
  # shellcheck disable=SC2086  # options are separate libFuzzer flags
  "$binary" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$runs/crashes/$name/" $options "$runs/corpus/$name" "${seeds[@]}" \
    >"$runs/logs/$name.log" 2>&1 &
  names+=("$name")
  pids+=($!)
done <build-fuzz/Fuzz/targets.tsv

failed=0
for index in "${!names[@]}"; do
  name=${names[$index]}
  status=0
  wait "${pids[$index]}" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/logs/$name.log" | tail -1)
  if ((status == 0)); then
    echo "$name: ${executions:-?} executions in ${seconds} s, nothing found"
  else
    failed=1
    echo "$name: FOUND A FAULT after ${executions:-?} executions (exit $status); input kept in" \
         "$runs/crashes/$name/, log in $runs/logs/$name.log:"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz finding|.*runtime error)' "$runs/logs/$name.log" \
      | head -5 | sed 's/^/  /' || true
  fi
done
exit "$failed"
