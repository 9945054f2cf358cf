#!/usr/bin/env bash
# Measures kalmido-info's search past a broken header beside cat reading
# the same file: three images of disk 1's size 0 and a filler of 128 MiB
# (random bytes, zeros, headers that only look like a disk's) before disks
# 2 and 3. Medians of RUNS runs (default 11), the two interleaved.
# Usage: bench/scan.sh        (from anywhere; builds the release preset)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-11}
mib=${MIB:-128}

cmake --preset release >/dev/null
cmake --build --preset release --target kalmido-info makescanimages >/dev/null
bin=$PWD/build/release
info=$bin/bin/kalmido-info

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

wall_ns() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $((t1 - t0))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "median wall time over $runs runs; the file is in the page cache"
echo "filler     MiB   info ms    cat ms  ratio  verdict"
for kind in random zeros lookalike; do
  image=$work/$kind.d88
  "$bin/bench/makescanimages" "$kind" "$mib" "$image"
  cat "$image" >/dev/null
  info_times=()
  cat_times=()
  for ((i = 0; i < runs; i++)); do
    info_times+=("$(wall_ns "$info" "$image")")
    cat_times+=("$(wall_ns cat "$image")")
  done
  info_wall=$(printf '%s\n' "${info_times[@]}" | median)
  cat_wall=$(printf '%s\n' "${cat_times[@]}" | median)
  # The verdict's last clause: what the search found, or that it gave up.
  verdict=$("$info" "$image" | awk '/^[^ ]/ { v = $0; next } { sub(/^ +/, " "); v = v $0 }
    END { sub(/.*; /, "", v); print v }') || true
  awk -v k="$kind" -v m="$mib" -v i="$info_wall" -v c="$cat_wall" -v v="$verdict" 'BEGIN {
    printf "%-9s %4d %9.3f %9.3f %6.2f  %s\n", k, m, i / 1e6, c / 1e6, i / c, v
  }'
done
