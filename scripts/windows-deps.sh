#!/usr/bin/env bash
# Builds for 64-bit Windows, with mingw-w64, what the Windows program links and
# ships, into DIR:
#   DIR/prefix        Tcl and Tk 8.6 (static, from Debian's source packages),
#                     tkdnd (a DLL, from the archive given) and Tcl's dde package
#   DIR/tk-rc         Tk's resource scripts, which the program links in
#   DIR/ffmpeg        FFmpeg's Windows build from the npm registry
#   DIR/licenses      the licence texts that go out with them
# Each step leaves a stamp and is skipped when its stamp is there, so a rerun
# costs nothing; removing DIR starts over.
#   usage: windows-deps.sh DIR TKDND_ARCHIVE
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 DIR TKDND_ARCHIVE" >&2; exit 2; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
archive=$(realpath "$2")
[ -f "$archive" ] || { echo "tkdnd sources not found: $archive" >&2; exit 1; }

host=x86_64-w64-mingw32
export CC=$host-gcc-posix
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
prefix=$dir/prefix
src=$dir/sources
mkdir -p "$src" "$dir/stamps"

step_done() { [ -f "$dir/stamps/$1" ]; }
finish_step() { touch "$dir/stamps/$1"; }
# Keeps a step's output out of the build log unless the step fails.
logged() {
  local log=$dir/$1.log
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "failed: $*; the whole log is $log" >&2
    return 1
  fi
}

# Debian's sources through a private source list: the system's apt set-up stays
# as it is. The same mirror, suite and keyring as the system's own entry.
fetch_debian_sources() {
  local system=/etc/apt/sources.list.d/debian.sources uri=http://deb.debian.org/debian suite=bookworm
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  if [ -f "$system" ]; then
    uri=$(awk '/^URIs:/ {print $2; exit}' "$system")
    suite=$(awk '/^Suites:/ {print $2; exit}' "$system")
    keyring=$(awk '/^Signed-By:/ {print $2; exit}' "$system")
  fi
  local apt=(-o Dir::Etc::SourceList="$src/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$src/lists")
  mkdir -p "$src/lists/partial"
  echo "deb-src [signed-by=$keyring] $uri $suite main" >"$src/sources.list"
  (cd "$src" && apt-get "${apt[@]}" update -qq && apt-get "${apt[@]}" source --download-only tcl8.6 tk8.6)
}

# Tcl's and Tk's own configure scripts for Windows; static libraries, threads on.
build_autoconf() {
  local name=$1 tarball
  shift
  tarball=$(ls "$src"/"$name"8.6_*.orig.tar.gz)
  rm -rf "${src:?}/$name"
  mkdir -p "$src/$name"
  tar -xzf "$tarball" -C "$src/$name" --strip-components=1
  mkdir -p "$dir/build-$name"
  (cd "$dir/build-$name" &&
    "$src/$name/win/configure" --host=$host --enable-64bit --enable-threads --disable-shared \
      --prefix="$prefix" "$@" &&
    make -j"$jobs" binaries &&
    make install-binaries install-libraries)
}

# tkdnd's Windows back end names the file-list clipboard format "15" instead of
# "CF_HDROP" (its stringify macro expands the name first) and then refuses every
# file drop. Its library is linked statically, or it would need
# libwinpthread-1.dll, which Windows does not have.
build_tkdnd() {
  rm -rf "${src:?}/tkdnd"
  mkdir -p "$src/tkdnd"
  tar -xzf "$archive" -C "$src/tkdnd" --strip-components=1
  sed -i 's/#define STRING_(s) {s, WSTRINGIFY(s)}/#define STRING_(s) {s, WIDEN(#s)}/' "$src/tkdnd/win/OleDND.h"
  grep -q 'WIDEN(#s)' "$src/tkdnd/win/OleDND.h"
  local top
  top=$(cd "$(dirname "$0")/.." && pwd)
  cmake -S "$src/tkdnd" -B "$dir/build-tkdnd" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix/lib" \
    -DTCL_INCLUDE_PATH="$prefix/include" -DTK_INCLUDE_PATH="$prefix/include" \
    -DTCL_LIBRARY="$prefix/lib/libtcl86.a" -DTK_LIBRARY="$prefix/lib/libtk86.a" \
    -DTCL_STUB_LIBRARY="$prefix/lib/libtclstub86.a" -DTK_STUB_LIBRARY="$prefix/lib/libtkstub86.a" \
    -DTCL_TCLSH="$(command -v tclsh)" -DCMAKE_SHARED_LINKER_FLAGS=-static
  cmake --build "$dir/build-tkdnd" -j"$jobs"
  cmake --install "$dir/build-tkdnd"
}

# The package carries a ready ffmpeg.exe; npm only downloads it here.
fetch_ffmpeg() {
  rm -rf "$dir/ffmpeg" "$dir/ffmpeg-npm"
  mkdir -p "$dir/ffmpeg-npm" "$dir/ffmpeg"
  (cd "$dir/ffmpeg-npm" && npm pack --silent @ffmpeg-installer/win32-x64@4.1.0)
  tar -xzf "$dir"/ffmpeg-npm/*.tgz -C "$dir/ffmpeg-npm"
  mv "$dir/ffmpeg-npm/package/ffmpeg.exe" "$dir/ffmpeg/ffmpeg.exe"
}

if ! step_done sources; then logged fetch-sources fetch_debian_sources; finish_step sources; fi
if ! step_done tcl; then logged tcl build_autoconf tcl; finish_step tcl; fi
if ! step_done tk; then logged tk build_autoconf tk --with-tcl="$prefix/lib"; finish_step tk; fi
if ! step_done tkdnd; then logged tkdnd build_tkdnd; finish_step tkdnd; fi
if ! step_done ffmpeg; then logged ffmpeg fetch_ffmpeg; finish_step ffmpeg; fi
if ! step_done extras; then
  rm -rf "$dir/tk-rc" "$dir/licenses"
  cp -r "$src/tk/win/rc" "$dir/tk-rc"
  mkdir -p "$dir/licenses"
  cp "$src/tcl/license.terms" "$dir/licenses/tcl-license.txt"
  cp "$src/tk/license.terms" "$dir/licenses/tk-license.txt"
  cp "$src/tkdnd/license.terms" "$dir/licenses/tkdnd-license.txt"
  cp /usr/share/common-licenses/GPL-3 "$dir/licenses/ffmpeg-license.txt"
  finish_step extras
fi
