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
# Each step says what it cost, so a slow one shows at once.
timed() {
  local name=$1 started=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - started)) s"
}
timed install-deps "$top/scripts/install-deps.sh"
timed build "$top/scripts/build.sh"
timed suite bash -c 'cd "$1" && ctest --output-on-failure --timeout 600 -j"$(nproc)"' suite "$build"
for check in "$top"/scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  timed "$(basename "$check")" bash "$check"
done
