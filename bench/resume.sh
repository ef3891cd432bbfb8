#!/usr/bin/env bash
# What a drop of a file again costs after its conversion was cut short: a
# 2,000 s source is converted by convert_once (a drop's conversion) until part
# 002 is being written, then the program and its FFmpeg are killed together
# (SIGKILL, as a power cut leaves them), and the same file is converted again.
# Prints that second conversion's wall time and CPU time (FFmpeg's, which
# convert_once waits for, and its own), for the build given and for another
# (the tree before), alternated.
#   usage: bench/resume.sh BUILD_DIR OTHER_BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(cd "$1" && pwd)
other=$(cd "$2" && pwd)
rounds=${3:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# 320x240 at 5 frames a second with silence for its sound: the picture's
# work is that of a slide talk, and the sound's encoding does not swamp it.
source=$work/talk.mkv
ffmpeg -v error -y -f lavfi -i testsrc=s=320x240:r=5 -f lavfi -i anullsrc=r=48000:cl=stereo -t 2000 \
  -c:v libx264 -preset ultrafast -c:a aac -shortest -f matroska "$source"

run() {  # run BUILD: prints "wall user+sys" of the second conversion
  local folder=$work/run
  rm -rf "$folder" "$XDG_STATE_HOME"
  mkdir -p "$folder"
  cp "$source" "$folder/talk.mkv"
  setsid "$1/bench/convert_once" "$folder/talk.mkv" 2>/dev/null &
  local leader=$!
  until [ -e "$folder/talk_part002.mp4" ]; do sleep 0.2; done
  # The record is written at FFmpeg's next report after it closes a part.
  sleep 1
  kill -KILL -- "-$leader"
  wait "$leader" 2>/dev/null || true
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$1/bench/convert_once" "$folder/talk.mkv" 2>/dev/null
  read -r wall user system <"$work/time"
  echo "$wall $(echo "$user + $system" | bc)"
}

for round in $(seq "$rounds"); do
  echo "round $round other: $(run "$other")"
  echo "round $round this:  $(run "$build")"
done
