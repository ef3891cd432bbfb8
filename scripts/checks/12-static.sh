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

# Configuring is enough for the compilation database and the graph of the
# targets' links; nothing needs building.
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DQUENFOLD_FUZZ=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON --graphviz="$build/targets/links.dot" >/dev/null

# The engine's rooms use one another only as their libraries link: a file of
# engine/ROOM (library quenfold_ROOM; engine/ itself is quenfold_engine_core)
# includes a header of engine/OTHER only when that library links
# quenfold_OTHER, directly or through another.
echo "-- the engine's rooms include only what their libraries link"
if ! python3 - "$build/targets/links.dot" "$top" <<'PY'
import os, re, sys
graph, top = sys.argv[1], sys.argv[2]
names, links = {}, {}
for line in open(graph):
    if m := re.match(r'\s*"(\w+)" \[ label = "([^"]+)"', line):
        names[m[1]] = m[2]
    elif m := re.match(r'\s*"(\w+)" -> "(\w+)"', line):
        links.setdefault(m[1], set()).add(m[2])
edges = {names[a]: {names[b] for b in bs} for a, bs in links.items() if a in names}
def reach(target, seen=None):
    seen = set() if seen is None else seen
    for other in edges.get(target, ()):
        if other not in seen:
            seen.add(other)
            reach(other, seen)
    return seen
def library(room):
    return "quenfold_engine_core" if room == "" else "quenfold_" + room
engine = os.path.join(top, "engine")
rooms = [""] + sorted(d for d in os.listdir(engine) if os.path.isdir(os.path.join(engine, d)))
bad = 0
for room in rooms:
    folder = os.path.join(engine, room)
    allowed = reach(library(room)) | {library(room)}
    for name in sorted(os.listdir(folder)):
        if not name.endswith((".h", ".cpp")):
            continue
        for number, line in enumerate(open(os.path.join(folder, name)), 1):
            m = re.match(r'#include "engine/(?:(\w+)/)?\w+\.h"', line)
            if m and library(m[1] or "") not in allowed:
                print(f"engine/{os.path.join(room, name)}:{number}: includes {line.split()[1]}, "
                      f"but {library(room)} does not link {library(m[1] or '')}")
                bad += 1
sys.exit(1 if bad else 0)
PY
then
  failed=1
fi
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
