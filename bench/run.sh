#!/usr/bin/env bash
# Measures the tool beside the floor (bench/floor.cpp) on four kinds of
# image, both tools against cat on the hostile and walk images,
# kalmido-merge against kalmido-info, and kalmido-info on captures beside
# the capture floor (bench/capturefloor.cpp), and prints the tables. Medians over
# RUNS runs (default 31), the programs interleaved so that all see the
# same machine.
# Usage: bench/run.sh        (from anywhere; builds the release preset)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-31}

cmake --preset release >/dev/null
cmake --build --preset release --target kalmido-extract kalmido-info kalmido-merge floor \
  capturefloor mergefloor makesample makebenchimages >/dev/null
bin=$PWD/build/release
tool=$bin/bin/kalmido-extract
info=$bin/bin/kalmido-info
floor=$bin/bench/floor
hostile_runs=${HOSTILE_RUNS:-7}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/sample/makesample" "$work/sample.d88"
"$bin/bench/makebenchimages" chain64 "$work/chain64.d88"
"$bin/bench/makebenchimages" largerecords 16 "$work/largerecords.d88"
"$bin/bench/makebenchimages" hostile "$work/hostile.d88"
"$bin/bench/makebenchimages" hostilechain 8 "$work/hostilechain.d88"
"$bin/bench/makebenchimages" scp "$work/disk2.scp"
"$bin/bench/makebenchimages" hfe "$work/disk2.hfe"
declare -A passed
for k in 255 4096 65535; do
  passed[$k]=$("$bin/bench/makebenchimages" records "$k" "$work/records-$k.d88")
done

# Enters a fresh, empty run directory.
fresh() {
  rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run"
}

# Runs a program once in a fresh directory, PROGRAM IMAGE [DiskNo], and
# prints its wall time in nanoseconds.
wall_ns() {
  fresh
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  cd - >/dev/null
  echo $((t1 - t0))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

peak_rss_kb() {
  fresh
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true
  cd - >/dev/null
  tail -n 1 "$work/rss"  # after the line on a non-zero exit status
}

# read/lseek/openat/write/close counts (a pread counted as a read) and the
# bytes read from the image.
syscalls() {
  local image=$2
  fresh
  strace -o "$work/trace" -e trace=read,pread64,lseek,openat,write,close "$@" >/dev/null 2>&1
  cd - >/dev/null
  awk -v image="$image" '
    /^openat\(/ && index($0, "\"" image "\"") { split($0, a, "= "); fd = a[2] + 0 }
    { call = substr($0, 1, index($0, "(") - 1); count[call == "pread64" ? "read" : call]++ }
    /^(read|pread64)\(/ && fd != "" {
      split($0, a, "("); split(a[2], b, ","); if (b[1] + 0 == fd) { split($0, r, "= "); bytes += r[2] }
    }
    END {
      printf "%d %d %d %d %d %d", count["read"], count["lseek"], count["openat"],
             count["write"], count["close"], bytes
    }' "$work/trace"
}

# System calls that touch the output files (their names, their temporary
# files and the descriptors opened on them), per file written (each rename
# into place): in a fresh folder, where every name is new, then in the same
# folder again, where every name is replaced. Prints "new replaced".
count_output_calls() {
  strace -o "$work/otrace" "$@" >/dev/null 2>&1
  awk '
    /^rename\(.* = 0$/ { files++ }
    {
      call = substr($0, 1, index($0, "(") - 1)
      result = $NF
      if (call == "getrandom") {
        next  # the seed of the temporary names: once a run, not once a file
      }
      if ($0 ~ /^[a-z0-9_]+\((AT_FDCWD, )?"[^\/]/) {
        calls++
        if (call ~ /^open/ && result >= 0) { fds[result] = 1 }
      } else if (match($0, /^[a-z0-9_]+\([0-9]+/)) {
        fd = substr($0, index($0, "(") + 1) + 0
        if (fd in fds) {
          calls++
          if (call == "close") { delete fds[fd] }
        }
      }
    }
    END { printf "%.2f", (files > 0 ? calls / files : 0) }' "$work/otrace"
}

output_calls() {
  fresh
  local new replaced
  new=$(count_output_calls "$@")
  replaced=$(count_output_calls "$@")
  cd - >/dev/null
  echo "$new $replaced"
}

instructions() {
  fresh
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$work/vg" || true
  cd - >/dev/null
  awk '/Collected/ { print $NF }' "$work/vg"
}

measure() {
  local label=$1 image=$2
  shift 2
  local tool_times=() floor_times=()
  for ((i = 0; i < runs; i++)); do
    tool_times+=("$(wall_ns "$tool" "$image" "$@")")
    floor_times+=("$(wall_ns "$floor" "$image" "$@")")
  done
  local tool_wall floor_wall
  tool_wall=$(printf '%s\n' "${tool_times[@]}" | median)
  floor_wall=$(printf '%s\n' "${floor_times[@]}" | median)
  for who in tool floor; do
    local program=$tool wall=$tool_wall
    [[ $who == floor ]] && program=$floor wall=$floor_wall
    read -r nread nlseek nopen nwrite nclose bytes <<<"$(syscalls "$program" "$image" "$@")"
    read -r per_new per_replaced <<<"$(output_calls "$program" "$image" "$@")"
    printf '%-14s %-5s %9.3f %6s %6d %6d %6d %6d %6d %6s %6s %10d %8d %12s\n' "$label" "$who" \
      "$(awk -v n="$wall" 'BEGIN { print n / 1e6 }')" \
      "$([[ $who == tool ]] && awk -v a="$tool_wall" -v b="$floor_wall" 'BEGIN { printf "%.2f", a / b }' || echo -)" \
      "$nread" "$nlseek" "$nopen" "$nwrite" "$nclose" "$per_new" "$per_replaced" "$bytes" \
      "$(peak_rss_kb "$program" "$image" "$@")" "$(instructions "$program" "$image" "$@")"
  done
}

echo "median wall time over $runs runs; syscalls and bytes from strace; instructions from callgrind"
echo "new/f, repl/f: system calls on the output files per file written, new and replaced"
printf '%-14s %-5s %9s %6s %6s %6s %6s %6s %6s %6s %6s %10s %8s %12s\n' image prog "wall ms" ratio \
  read lseek openat write close new/f repl/f "img bytes" "rss KiB" instructions
measure "sample" "$work/sample.d88"
measure "chain64 -> 2" "$work/chain64.d88" 2
for k in 255 4096 65535; do
  measure "records $k" "$work/records-$k.d88"
done
measure "large records" "$work/largerecords.d88"
# The goal on the hostile image: at most 0.8 x the floor.
measure "hostile" "$work/hostile.d88"

echo
echo "records passed over by the lookups; time per million records, as the growth"
echo "from the previous image (start-up cancels out) and as the whole run:"
for who in tool floor; do
  program=$tool
  [[ $who == floor ]] && program=$floor
  previous_passed="" previous_wall=""
  for k in 255 4096 65535; do
    times=()
    for ((i = 0; i < runs; i++)); do times+=("$(wall_ns "$program" "$work/records-$k.d88")"); done
    wall=$(printf '%s\n' "${times[@]}" | median)
    awk -v k="$k" -v who="$who" -v p="${passed[$k]}" -v w="$wall" \
      -v pp="$previous_passed" -v pw="$previous_wall" 'BEGIN {
        growth = pp == "" ? "-" : sprintf("%.3f", (w - pw) / 1e6 / ((p - pp) / 1e6))
        printf "records %-6d %-5s %9d passed %9.3f ms  growth %8s ms/M  whole %9.3f ms/M\n",
               k, who, p, w / 1e6, growth, w / 1e6 / (p / 1e6)
      }'
    previous_passed=${passed[$k]}
    previous_wall=$wall
  done
done

echo
echo "both tools against cat reading the same file, median of $hostile_runs runs (the goals:"
echo "at most 10 x cat on any image; kalmido-info at most 3 x cat on the hostile image and"
echo "records 65535); peak rss of each tool:"
printf '%-14s %9s %9s %6s %9s %6s %8s %8s\n' image "cat ms" "info ms" ratio "extr ms" ratio \
  "info KiB" "extr KiB"
bound() {
  local label=$1 image=$2 who
  declare -A wall
  for who in cat info tool; do
    local program=$tool times=()
    [[ $who == cat ]] && program=cat
    [[ $who == info ]] && program=$info
    for ((i = 0; i < hostile_runs; i++)); do times+=("$(wall_ns "$program" "$image")"); done
    wall[$who]=$(printf '%s\n' "${times[@]}" | median)
  done
  awk -v l="$label" -v c="${wall[cat]}" -v i="${wall[info]}" -v t="${wall[tool]}" \
    -v ri="$(peak_rss_kb "$info" "$image")" -v rt="$(peak_rss_kb "$tool" "$image")" 'BEGIN {
      printf "%-14s %9.3f %9.3f %6.2f %9.3f %6.2f %8d %8d\n", l, c / 1e6, i / 1e6, i / c,
             t / 1e6, t / c, ri, rt
    }'
}
bound "hostile chain" "$work/hostilechain.d88"
bound "hostile" "$work/hostile.d88"
bound "large records" "$work/largerecords.d88"
bound "records 65535" "$work/records-65535.d88"

# kalmido-merge over 16 dumps of the set, beside kalmido-info over the same
# 16 images: each dump is the sample with its own sector of disk 1's track
# 77 marked as a data CRC error, so that every dump gives a clean sector the
# others lack. Goal: the merge within twice the checker's time.
merge=$bin/bin/kalmido-merge
merge_runs=${MERGE_RUNS:-$runs}
dumps=()
# Disk 1 starts at disk 0's size (the header's field at 0x1c); its track
# table at 0x20; a record is its 16-byte header and 256 bytes of data, its
# status at byte 8 of the header.
disk1=$(od -An -tu4 -j $((0x1c)) -N4 "$work/sample.d88")
track77=$(od -An -tu4 -j $((disk1 + 0x20 + 4 * 77)) -N4 "$work/sample.d88")
record=$((16 + 256))
for ((d = 0; d < 16; d++)); do
  cp "$work/sample.d88" "$work/dump-$d.d88"
  printf '\260' | dd of="$work/dump-$d.d88" bs=1 seek=$((disk1 + track77 + d * record + 8)) \
    conv=notrunc status=none
  dumps+=("$work/dump-$d.d88")
done
merge_times=() info_times=()
for ((i = 0; i < merge_runs; i++)); do
  merge_times+=("$(wall_ns "$merge" -o merged.d88 "${dumps[@]}")")
  info_times+=("$(wall_ns "$info" "${dumps[@]}")")
done
merge_wall=$(printf '%s\n' "${merge_times[@]}" | median)
info_wall=$(printf '%s\n' "${info_times[@]}" | median)
echo
echo "kalmido-merge over 16 dumps of the set, beside kalmido-info over the same 16"
echo "images; median of $merge_runs runs, each program alternately:"
printf '%-14s %-5s %9s %6s %8s\n' images prog "wall ms" ratio "rss KiB"
printf '%-14s %-5s %9.3f %6.2f %8d\n' "16 dumps" merge "$(awk -v n="$merge_wall" 'BEGIN { print n / 1e6 }')" \
  "$(awk -v a="$merge_wall" -v b="$info_wall" 'BEGIN { print a / b }')" \
  "$(peak_rss_kb "$merge" -o merged.d88 "${dumps[@]}")"
printf '%-14s %-5s %9.3f %6s %8d\n' "16 dumps" info "$(awk -v n="$info_wall" 'BEGIN { print n / 1e6 }')" \
  - "$(peak_rss_kb "$info" "${dumps[@]}")"

# Matching by content: dumps that hold disks whose boot sectors name no disk
# of the set (the sample's disk 1 with one byte of its boot sector changed),
# which the merge compares sector by sector with the recognised ones. Goals:
# the merge within twice kalmido-info over the same dumps, and within ten
# times cat of them.
disk1_size=$(od -An -tu4 -j $((disk1 + 0x1c)) -N4 "$work/sample.d88")
dd if="$work/sample.d88" of="$work/nameless.d88" bs=1 skip="$disk1" count="$disk1_size" status=none
boot=$(od -An -tu4 -j $((0x20)) -N4 "$work/nameless.d88")
printf 'Z' | dd of="$work/nameless.d88" bs=1 seek=$((boot + 16 + 40)) conv=notrunc status=none
cat "$work/sample.d88" "$work/nameless.d88" >"$work/plus1.d88"
{
  cat "$work/sample.d88"
  for ((d = 0; d < 60; d++)); do cat "$work/nameless.d88"; done
} >"$work/plus60.d88"
plus1s=()
for ((d = 0; d < 16; d++)); do
  cat "${dumps[$d]}" "$work/nameless.d88" >"$work/plus1-$d.d88"
  plus1s+=("$work/plus1-$d.d88")
done
# Sets wall[cat], wall[info], wall[merge] and wall[floor] to the medians
# of RUNS runs of each over the dumps, in turn: time_four RUNS DUMP...
# The floor (bench/mergefloor) reads every dump through and writes an
# image of the merged image's size the safe way, then reads it back.
declare -A wall
time_four() {
  local runs_of_each=$1 who
  shift
  fresh
  "$merge" -o merged.d88 "$@" >/dev/null 2>&1 || true
  local size=0  # a merge that writes nothing leaves the floor nothing to write
  [[ -f merged.d88 ]] && size=$(stat -c %s merged.d88)
  cd - >/dev/null
  declare -A times
  for ((i = 0; i < runs_of_each; i++)); do
    times[cat]+=" $(wall_ns cat "$@")"
    times[info]+=" $(wall_ns "$info" "$@")"
    times[merge]+=" $(wall_ns "$merge" -o merged.d88 "$@")"
    if [[ ${with_floor:-1} == 1 ]]; then
      times[floor]+=" $(wall_ns "$bin/bench/mergefloor" merged.d88 "$size" "$@")"
    fi
  done
  for who in cat info merge floor; do
    wall[$who]=$(printf '%s\n' ${times[$who]:-0} | median)
  done
}
match_bound() {
  local label=$1
  shift
  time_four "${bound_runs:-$merge_runs}" "$@"
  awk -v l="$label" -v c="${wall[cat]}" -v i="${wall[info]}" -v m="${wall[merge]}" \
    -v f="${wall[floor]}" 'BEGIN {
      printf "%-26s %7.2f %7.2f %8.2f %8.2f %6.2f %6.2f %6.2f %7.2f\n", l, c / 1e6, i / 1e6,
             m / 1e6, f / 1e6, m / i, m / c, m / f, (m - f) / i
    }'
}
# Sixteen copies of one dump, byte for byte: count=16 copy_set NAME FILE
# sets copies to their paths.
copy_set() {
  local name=$1 file=$2
  copies=()
  for ((d = 0; d < 16; d++)); do
    cp "$file" "$work/$name-$d.d88"
    copies+=("$work/$name-$d.d88")
  done
}
"$bin/bench/makebenchimages" largerecords 4 "$work/large4.d88"
echo
echo "kalmido-merge matching disks by their sectors, beside kalmido-info, cat and the"
echo "merge's floor over the same dumps; median of $merge_runs runs, in turn (goals:"
echo "merge/info at most 2, merge/cat at most 10; (m-f)/i: the merge's own work, its"
echo "time above the safe write's floor, in runs of kalmido-info):"
printf '%-26s %7s %7s %8s %8s %6s %6s %6s %7s\n' dumps "cat ms" "info ms" "merge ms" \
  "floor ms" m/i m/c m/f "(m-f)/i"
match_bound "sample + 1 nameless" "$work/plus1.d88"
match_bound "sample + 60 nameless" "$work/plus60.d88"
match_bound "16 x (sample + 1)" "${plus1s[@]}"
copy_set plus60 "$work/plus60.d88"
match_bound "16 copies of sample + 60" "${copies[@]}"
rm -f "${copies[@]}"
# Large records: every track of the 64 disks walks one shared chain of
# records of 64 KiB, and every disk is disk 3, of which the best 16 are
# weighed; the merged image holds every track's huge record.
match_bound "large records 4" "$work/large4.d88"
copy_set large4 "$work/large4.d88"
match_bound "16 copies of large records 4" "${copies[@]}"
rm -f "${copies[@]}"
match_bound "large records 16 + sample" "$work/largerecords.d88" "$work/sample.d88"

# Both tools over 16 copies of one image, beside cat of the 16 files:
# each copy's catalogued sectors read once. Goal: at most 10 x cat.
echo
echo "16 copies of one image: kalmido-info and kalmido-merge beside cat of the 16 files;"
echo "median of $hostile_runs runs (goal: at most 10 x cat):"
printf '%-22s %8s %8s %8s %9s %9s\n' copies "cat ms" "info ms" "merge ms" info/cat merge/cat
copies_bound() {
  local label=$1 image=$2 copies=()
  for ((d = 0; d < 16; d++)); do
    cp "$image" "$work/copy-$d.d88"
    copies+=("$work/copy-$d.d88")
  done
  with_floor=0 time_four "$hostile_runs" "${copies[@]}"
  awk -v l="$label" -v c="${wall[cat]}" -v i="${wall[info]}" -v m="${wall[merge]}" 'BEGIN {
      printf "%-22s %8.3f %8.3f %8.3f %9.2f %9.2f\n", l, c / 1e6, i / 1e6, m / 1e6, i / c, m / c
    }'
  rm -f "${copies[@]}"
}
copies_bound "16 x records 65535" "$work/records-65535.d88"
copies_bound "16 x hostile" "$work/hostile.d88"

# kalmido-info on captures of the sample's disk 2 (SCP flux of five
# revolutions, and an HFE bitstream), beside the capture floor: one pass of
# the clock loop, the sync watch and a table-driven CRC over every flux
# time of every revolution (the HFE's cells without the clock loop).
# Goal: at most 1.5 x the floor. Medians of RUNS runs, in turn.
echo
echo "kalmido-info on a capture of the sample's disk 2 beside the capture floor;"
echo "median of $runs runs, in turn (goal: at most 1.5 x the floor):"
printf '%-14s %9s %9s %6s %8s\n' capture "info ms" "floor ms" ratio "rss KiB"
capture_bound() {
  local label=$1 image=$2 info_times=() floor_times=()
  for ((i = 0; i < runs; i++)); do
    info_times+=("$(wall_ns "$info" "$image")")
    floor_times+=("$(wall_ns "$bin/bench/capturefloor" "$image")")
  done
  awk -v l="$label" -v i="$(printf '%s\n' "${info_times[@]}" | median)" \
    -v f="$(printf '%s\n' "${floor_times[@]}" | median)" -v r="$(peak_rss_kb "$info" "$image")" \
    'BEGIN { printf "%-14s %9.3f %9.3f %6.2f %8d\n", l, i / 1e6, f / 1e6, i / f, r }'
}
capture_bound "SCP, 5 revs" "$work/disk2.scp"
capture_bound "HFE" "$work/disk2.hfe"
