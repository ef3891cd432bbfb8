#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The window tests start
# an Xvfb server of their own for each test, so no display is needed.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=${QUENFOLD_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "$build"
ctest --output-on-failure --timeout 600 -j"$(nproc)"
