#!/usr/bin/env bash
# Time of one conversion through the program's engine path against the bare
# FFmpeg command with the same 23 arguments, on the same source, alternating
# A B A B so that drift on a shared machine hits both alike. Prints medians
# and their ratio; the target is a ratio of at most 1.01.
#
# usage: bench/conversion.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
rounds=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 60 s of 25 fps 640x360 test pattern with a tone: a few seconds of real work.
ffmpeg -v error -f lavfi -i testsrc2=s=640x360:r=25 -f lavfi -i sine=f=440:r=44100 -t 60 \
  -c:v libx264 -preset ultrafast -c:a aac "$work/source.mp4"

now() { date +%s%N; }
bare() {
  ffmpeg -y -i "$work/source.mp4" -vf scale=-2:720 -c:v libx264 -preset fast -crf 23 -pix_fmt yuv420p \
    -c:a aac -f segment -segment_time 900 -reset_timestamps 1 "$work/source_part%03d.mp4" >/dev/null 2>&1
}
ours() { "$build/bench/convert_once" "$work/source.mp4" >/dev/null 2>&1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$work/a"; : > "$work/b"
ours; bare  # warm the page cache and the encoder's libraries
for _ in $(seq "$rounds"); do
  t=$(now); ours; echo $(( $(now) - t )) >> "$work/a"
  t=$(now); bare; echo $(( $(now) - t )) >> "$work/b"
done
a=$(median < "$work/a"); b=$(median < "$work/b")
awk -v a="$a" -v b="$b" -v n="$rounds" 'BEGIN {
  printf "conversion, %d rounds: program %.3f s, bare ffmpeg %.3f s, ratio %.4f (target <= 1.01)\n", n, a / 1e9, b / 1e9, a / b
}'
