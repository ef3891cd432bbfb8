#!/usr/bin/env bash
# A peer beside us: the program's conversion against Debian's HandBrakeCLI
# (package handbrake-cli) with the same x264 settings, 720 lines and AAC, on a
# 30 s 1080p30 SDR source and on the 60 s 4K 10-bit HEVC PQ source of
# bench/tone_mapping.sh, which HandBrake tone-maps to BT.709 as we do.
# Alternating ours, theirs in every round, both on the same cores; wall and
# CPU time (user + system of the whole process tree), medians, and the ratio
# ours / theirs (goal: below 1 on both). HandBrake is only the yardstick here.
#
# usage: bench/handbrake.sh [BUILD_DIR] [ROUNDS] [CORES]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
rounds=${2:-3}
cores=${3:-0-5}
command -v HandBrakeCLI >/dev/null || { echo "needs HandBrakeCLI: apt-get install handbrake-cli" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same two sources as bench/tone_mapping.sh.
ffmpeg -v error -f lavfi -i testsrc2=s=3840x2160:r=25,format=yuv420p10le -f lavfi -i sine=f=440:r=48000 -t 60 \
  -c:v libx265 -preset ultrafast -x265-params log-level=none -color_primaries bt2020 -color_trc smpte2084 \
  -colorspace bt2020nc -tag:v hvc1 -c:a aac "$work/pq.mp4"
ffmpeg -v error -f lavfi -i testsrc2=s=1920x1080:r=30 -f lavfi -i sine=f=440:r=48000 -t 30 \
  -c:v libx264 -preset ultrafast -c:a aac "$work/sdr.mp4"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Appends "wall cpu" in seconds of the command, run on the bench's cores, to the file.
timed() {
  local into=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c "$cores" "$@" >/dev/null 2>&1
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time" >> "$into"
}
for source in sdr pq; do
  echo "load average before $source: $(cut -d' ' -f1-3 /proc/loadavg)"
  ours=("$build/bench/convert_once" "$work/$source.mp4")
  # HandBrake's CLI Default preset keeps the source's pixel aspect and colours
  # unless told: square pixels at 720 lines, and for HDR its colorspace filter
  # to BT.709 (tone-mapping with hable, as its log shows).
  theirs=(HandBrakeCLI -i "$work/$source.mp4" -o "$work/hb_$source.mp4" -e x264 --encoder-preset fast -q 23
          --height 720 --non-anamorphic -E av_aac)
  [ "$source" = pq ] && theirs+=(--colorspace bt709)
  : > "$work/ours"; : > "$work/theirs"
  for _ in $(seq "$rounds"); do
    timed "$work/ours" "${ours[@]}"
    timed "$work/theirs" "${theirs[@]}"
  done
  for who in ours theirs; do
    echo "$source $who rounds (wall cpu): $(paste -sd, "$work/$who")"
    cut -d' ' -f1 "$work/$who" | median > "$work/$who.wall"
    cut -d' ' -f2 "$work/$who" | median > "$work/$who.cpu"
  done
  awk -v ow="$(cat "$work/ours.wall")" -v oc="$(cat "$work/ours.cpu")" -v tw="$(cat "$work/theirs.wall")" \
      -v tc="$(cat "$work/theirs.cpu")" -v n="$rounds" -v name="$source" -v cores="$cores" 'BEGIN {
    printf "%s, %d rounds on cores %s: ours %.1f s wall %.1f s CPU, HandBrakeCLI %.1f s wall %.1f s CPU; ratio %.3f wall %.3f CPU (goal < 1)\n",
      name, n, cores, ow, oc, tw, tc, ow / tw, oc / tc
  }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
