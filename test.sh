#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, then every further
# check in scripts/checks/ in the order of their names. The window tests start
# an Xvfb server of their own for each test, so no display is needed.
set -euo pipefail
# Tests and checks hand non-ASCII file names to Python and wine, which read them
# by the locale; C.UTF-8 exists on every Debian.
export LC_ALL=C.UTF-8
top=$(cd "$(dirname "$0")" && pwd)
build=${QUENFOLD_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
(cd "$build" && ctest --output-on-failure --timeout 600 -j"$(nproc)")
for check in "$top"/scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== $(basename "$check")"
  bash "$check"
done
