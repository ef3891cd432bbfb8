#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole suite, then with ThreadSanitizer into
# build-tsan/ and runs it again. The program the window tests start is built
# the same way. Every sanitizer writes its reports into a directory of the run
# (log_path), the program's included, whose reports would otherwise vanish in a
# test's output; any report there, or any failing test, fails the check. The
# conversions of long sources (label long_conversion) are left out: they
# exercise FFmpeg, which is not instrumented, and the main suite runs them. So
# are the tests that repeat a path other tests take once (label load: twenty
# real drags, three times), which cost minutes and reach no other code.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/scripts/lib.sh"
ensure_packages g++ libasan8 libubsan1 libtsan2 util-linux

# The real-drop test hands non-ASCII file names to a Python drag source.
export LC_ALL=C.UTF-8
suppressions=$top/scripts/sanitizers
jobs=$(nproc)

# run_sanitized NAME SANITIZERS RUNTIME REPORTS [LAUNCHER...]: builds build-NAME
# with SANITIZERS and runs its tests, under LAUNCHER when given, with the
# sanitizer options that the caller exported, which write into REPORTS.
run_sanitized() {
  local name=$1 sanitizers=$2 runtime=$3 reports=$4
  local launcher=("${@:5}")
  local build=$top/build-$name
  echo "-- $name: building with -fsanitize=$sanitizers into $build"
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENFOLD_SANITIZE="$sanitizers" >/dev/null
  cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 || { cat "$build/build.log"; return 1; }
  # A build that silently lost its flags would pass everything.
  local libraries
  libraries=$(ldd "$build/app/quenfold")
  if [[ $libraries != *"$runtime"* ]]; then
    echo "$name: the program is not linked with $runtime"
    return 1
  fi

  rm -rf "$reports" && mkdir -p "$reports"
  echo "-- $name: running the test suite"
  local status=0
  (cd "$build" && "${launcher[@]}" ctest --output-on-failure --timeout 600 -j"$jobs" -LE 'long_conversion|load') >"$build/ctest.log" 2>&1 ||
    status=$?
  if [ "$status" -ne 0 ]; then
    cat "$build/ctest.log"
  else
    grep -E '^[0-9]+% tests passed' "$build/ctest.log"
  fi
  if [ -n "$(ls -A "$reports")" ]; then
    echo "$name: sanitizer reports:"
    for report in "$reports"/*; do
      echo "== $report"
      cat "$report"
    done
    status=1
  fi
  return "$status"
}

failed=0

# Paths in the options are quoted: the options are split at blanks too, and a
# checkout's folder may hold some.
reports=$top/build-asan/sanitizer-reports
export ASAN_OPTIONS="halt_on_error=1:exitcode=86:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:log_path='$reports/asan'"
export UBSAN_OPTIONS="halt_on_error=1:exitcode=87:print_stacktrace=1:log_path='$reports/ubsan'"
run_sanitized asan address,undefined libasan "$reports" || failed=1
unset ASAN_OPTIONS UBSAN_OPTIONS

reports=$top/build-tsan/sanitizer-reports
export TSAN_OPTIONS="halt_on_error=1:exitcode=88:second_deadlock_stack=1:suppressions='$suppressions/tsan.supp':print_suppressions=0:log_path='$reports/tsan'"
# ThreadSanitizer's shadow memory layout does not fit the wider address
# randomisation of some kernels; there the tests run with randomisation off.
tsan_launcher=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then
  tsan_launcher=(setarch "$(uname -m)" --addr-no-randomize)
fi
run_sanitized tsan thread libtsan "$reports" "${tsan_launcher[@]}" || failed=1
unset TSAN_OPTIONS

exit "$failed"
