#!/usr/bin/env bash
# The cost of a source's look and of tone-mapping. On a 60 s 4K 10-bit HEVC PQ
# source, the program's conversion (its look, then tone-mapping at 720 lines)
# against the bare command without tone-mapping, alternating A B A B; wall and
# CPU time, medians, and their ratio (target <= 1.3). Then the look alone, on
# that source and on an SDR one: its wall time and how many bytes it reads of
# the source, which is what a slow disk or a network share makes dear.
#
# usage: bench/tone_mapping.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The pattern tagged as PQ BT.2020: its code values are what tone-mapping
# costs, whatever they show.
ffmpeg -v error -f lavfi -i testsrc2=s=3840x2160:r=25,format=yuv420p10le -f lavfi -i sine=f=440:r=48000 -t 60 \
  -c:v libx265 -preset ultrafast -x265-params log-level=none -color_primaries bt2020 -color_trc smpte2084 \
  -colorspace bt2020nc -tag:v hvc1 -c:a aac "$work/pq.mp4"
ffmpeg -v error -f lavfi -i testsrc2=s=1920x1080:r=30 -f lavfi -i sine=f=440:r=48000 -t 30 \
  -c:v libx264 -preset ultrafast -c:a aac "$work/sdr.mp4"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Appends "wall cpu" in seconds of the command to the file.
timed() {
  local into=$1
  shift
  # FFmpeg only opening a source ends with status 1: no output was asked for.
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>&1 || true
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time" >> "$into"
}
ours=("$build/bench/convert_once" "$work/pq.mp4")
bare=(ffmpeg -y -i "$work/pq.mp4" -vf scale=-2:720 -c:v libx264 -preset fast -crf 23 -pix_fmt yuv420p
      -c:a aac -f segment -segment_time 900 -reset_timestamps 1 "$work/bare_part%03d.mp4")

: > "$work/a"; : > "$work/b"
for _ in $(seq "$rounds"); do
  timed "$work/a" "${ours[@]}"
  timed "$work/b" "${bare[@]}"
done
for what in a b; do
  cut -d' ' -f1 "$work/$what" | median > "$work/$what.wall"
  cut -d' ' -f2 "$work/$what" | median > "$work/$what.cpu"
done
awk -v aw="$(cat "$work/a.wall")" -v ac="$(cat "$work/a.cpu")" -v bw="$(cat "$work/b.wall")" \
    -v bc="$(cat "$work/b.cpu")" -v n="$rounds" 'BEGIN {
  printf "4K PQ, %d rounds: tone-mapped %.1f s wall %.1f s CPU, not %.1f s wall %.1f s CPU; ratio %.3f wall %.3f CPU (target <= 1.3)\n",
    n, aw, ac, bw, bc, aw / bw, ac / bc
}'

for source in pq sdr; do
  : > "$work/look"
  for _ in $(seq 9); do timed "$work/look" ffmpeg -hide_banner -nostdin -i "$work/$source.mp4"; done
  # What it reads: the sum of every read's result.
  strace -f -e trace=read,pread64 -o "$work/reads" ffmpeg -hide_banner -nostdin -i "$work/$source.mp4" \
    >/dev/null 2>&1 || true
  bytes=$(grep -v ENOENT "$work/reads" | awk -F'= ' '/= [0-9]+$/ { sum += $NF } END { print sum + 0 }')
  awk -v w="$(cut -d' ' -f1 "$work/look" | median)" -v b="$bytes" -v s="$(stat -c %s "$work/$source.mp4")" \
      -v name="$source" 'BEGIN {
    printf "look at the %s source (%.0f MB): %.3f s wall (median of 9), reads %.2f MB, %.2f s of it at 10 MB/s\n",
      name, s / 1e6, w, b / 1e6, b / 1e7
  }'
done
