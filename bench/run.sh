#!/usr/bin/env bash
# Runs every benchmark and prints its figures and targets.
#   bench/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
rounds=${2:-5}
cpu=$(lscpu | sed -n 's/^Model name: *//p')
echo "machine: $(nproc) cores, ${cpu%%$'\n'*}"
"$top/bench/conversion.sh" "$build" "$rounds"
cd "$(mktemp -d)"
echo source > clip.mov
XDG_RUNTIME_DIR=$PWD "$build/bench/engine_start" clip.mov 1500
xvfb-run -a -s "-screen 0 1280x1024x24" wish "$top/bench/app_bench.tcl" "$build/app/quenfold" "$rounds"
