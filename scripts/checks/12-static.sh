#!/usr/bin/env bash
# Static checks of Quenfold's own C++ (app/ engine/ toolkit/ tests/ bench/
# fuzz/): clang-format against .clang-format, then clang-tidy with .clang-tidy
# (whose comments say why each left-out check is left out) on every source of a
# Linux build, fuzz targets included. The Windows-only sources (*_windows.cpp,
# tests/windows/) do not compile here and are left to clang-format. Any finding
# fails the check.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/scripts/lib.sh"
ensure_packages clang-14 clang-format clang-tidy python3

build=$top/build-tidy
dirs=(app engine toolkit tests bench fuzz)
cd "$top"
mapfile -t sources < <(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
failed=0

echo "-- clang-format --dry-run --Werror on ${#sources[@]} files"
if ! clang-format --dry-run --Werror "${sources[@]}" 2>&1; then
  echo "clang-format: the files above are not formatted (clang-format -i FILE)"
  failed=1
fi

# Configuring is enough for the compilation database; nothing needs building.
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DQUENFOLD_FUZZ=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Files built only for Windows are not in this build's database.
mapfile -t units < <(printf '%s\n' "${sources[@]}" |
  grep -E '\.cpp$' | grep -v -E '_windows\.cpp$|^tests/windows/')
# A source the build does not compile would escape the checks unseen.
mapfile -t missing < <(python3 - "$build/compile_commands.json" "$top" "${units[@]}" <<'PY'
import json, os, sys
database, top, units = sys.argv[1], sys.argv[2], sys.argv[3:]
compiled = {os.path.realpath(entry["file"]) for entry in json.load(open(database))}
for unit in units:
    if os.path.realpath(os.path.join(top, unit)) not in compiled:
        print(unit)
PY
)
if [ ${#missing[@]} -gt 0 ]; then
  echo "clang-tidy: not in $build/compile_commands.json: ${missing[*]}"
  failed=1
fi

echo "-- clang-tidy on ${#units[@]} translation units"
if ! printf '%s\n' "${units[@]}" |
  xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$build/tidy.log" 2>"$build/tidy.err"; then
  cat "$build/tidy.log"
  grep -v -E 'warnings? generated|^Suppressed|^Use -header-filter|^$' "$build/tidy.err" || true
  failed=1
fi
echo "clang-tidy: $(grep -c -E '(warning|error):' "$build/tidy.log" || true) findings"
exit "$failed"
