#!/usr/bin/env bash
# The lengths of the parts the conversion's arguments give, stream by stream as
# ffprobe reads them, for sources of 1, 24, 29.97 and 60 frames a second:
# without the forced key frames ("before") and with them ("after").
#   usage: bench/part_lengths.sh [SECONDS]   (the sources' length, default 1000)
set -euo pipefail
seconds=${1:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
common=(-vf scale=-2:720 -c:v libx264 -preset fast -crf 23 -pix_fmt yuv420p -c:a aac)
exact=(-force_key_frames 'expr:gte(t,n_forced*900)' -max_interleave_delta 0)
segment=(-f segment -segment_time 900 -reset_timestamps 1)
for rate in 1 24 30000/1001 60; do
  source=$work/source.mkv
  ffmpeg -v error -y -f lavfi -i "testsrc=s=64x48:r=$rate" -f lavfi -i sine=r=48000 -t "$seconds" \
    -c:v libx264 -preset ultrafast -c:a aac -shortest -f matroska "$source"
  for variant in before after; do
    rm -f "$work"/part*.mp4
    extra=()
    [ "$variant" = after ] && extra=("${exact[@]}")
    ffmpeg -v error -y -i "$source" "${common[@]}" "${extra[@]}" "${segment[@]}" "$work/part%03d.mp4"
    for part in "$work"/part*.mp4; do
      video=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$part")
      audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$part")
      echo "$rate fps $variant ${part##*/}: video $video s, audio $audio s"
    done
  done
done
