#!/usr/bin/env bash
# Configures and builds into build/ (or $QUENFOLD_BUILD_DIR) with every core.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENFOLD_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
