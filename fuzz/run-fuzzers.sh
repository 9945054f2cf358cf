#!/usr/bin/env bash
# Builds the fuzz targets, replays every input that ever failed, then fuzzes
# each target for a bounded time from the seed corpus. Any crash, leak,
# timeout or sanitizer report fails the run; the input that caused it is
# left in build/fuzz/artifacts/ to be copied into fuzz/regressions/TARGET/.
# Usage: fuzz/run-fuzzers.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz
cmake --build --preset fuzz

build=build/fuzz/fuzz
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
options=(-timeout=5 -rss_limit_mb=2048 -close_fd_mask=3 -artifact_prefix="$PWD/$artifacts/")

for target in reader tool info hfe scp; do
  echo "== replaying the $target regressions"
  "$build/fuzz_$target" "${options[@]}" -runs=0 "fuzz/regressions/$target"

  echo "== fuzzing $target for $seconds s"
  work=$(mktemp -d)
  cp "$build/corpus/$target/"* "$work/"
  "$build/fuzz_$target" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work"
  rm -rf "$work"
done
