#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, and runs each for a fixed time
# (QUENFOLD_FUZZ_SECONDS, 60 by default) from its seed corpus in fuzz/corpus/,
# as many at once as there are cores. A crash, a sanitizer report, a broken
# property, a hang or a leak fails the check; the input is kept in
# build-fuzz/artifacts/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/scripts/lib.sh"
ensure_packages clang-14 libclang-rt-14-dev

build=$top/build-fuzz
seconds=${QUENFOLD_FUZZ_SECONDS:-60}
targets=(dropped_path drop_data output_pattern windows_command_line parts_record)

echo "-- building ${targets[*]/%/_fuzz} with clang-14 into $build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DQUENFOLD_FUZZ=ON -DQUENFOLD_SANITIZE=address,undefined -DQUENFOLD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log"; exit 1; }

rm -rf "$build/corpus" "$build/artifacts" "$build/logs"
mkdir -p "$build/artifacts" "$build/logs"
export UBSAN_OPTIONS=print_stacktrace=1

# New inputs go to the first corpus directory, so the checked-in seeds stay as
# they are. The exit status goes to a file: jobs are reaped as slots free up.
fuzz() {
  local target=$1 status=0
  mkdir -p "$build/corpus/$target"
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" "$top/fuzz/corpus/$target" \
    >"$build/logs/$target.log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$target.status"
}

echo "-- fuzzing each target for $seconds s"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  fuzz "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  if [ "$(cat "$build/logs/$target.status")" = 0 ]; then
    echo "$target: $(grep -E '^Done [0-9]+ runs' "$build/logs/$target.log")"
  else
    echo "$target: FAILED"
    grep -v -E '^#[0-9]+' "$build/logs/$target.log" | tail -60
    failed=1
  fi
done
exit "$failed"
