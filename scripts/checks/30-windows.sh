#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 into build-windows/: Tcl, Tk,
# tkdnd and FFmpeg from their sources (once, into a cache outside the tree that
# reruns find; see scripts/windows-deps.sh), quenfold.exe, the ZIP of its
# folder with the bundled FFmpeg and the installer of the same files. Checks
# that the folder needs nothing but Windows' own DLLs, that a second build of
# the same sources in another folder gives the same bytes, and runs the
# Windows tests under wine, which stands in for Windows with its real API.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/scripts/lib.sh"
build=$top/build-windows
# A local copy of tkdnd's sources, if given; else the build fetches it with git.
tkdnd_archive=${QUENFOLD_TKDND_ARCHIVE:-}

# Wine maps non-ASCII file names to the file system by the locale; without a
# UTF-8 one (a root shell with no LANG) they cannot be created at all.
export LC_ALL=C.UTF-8

ensure_packages cmake make g++-mingw-w64-x86-64 wine wine64 googletest tcl unzip librsvg2-bin icoutils nsis
# g++-mingw-w64-x86-64:  the cross compiler (the toolchain file takes its -posix variant)
# wine wine64:           runs 64-bit Windows programs; no 32-bit wine is needed
# googletest:            GoogleTest's sources, built for Windows with the tests
# tcl:                   the build machine's tclsh, which tkdnd's build runs
# unzip:                 unpacks the ZIP that is checked and tested
# librsvg2-bin icoutils: render the artwork and make the program's Windows icon of it;
#                        icoutils' wrestool reads the bundled ffmpeg.exe's manifest
# nsis:                  makensis, which makes the installer (with its 64-bit stubs)
ensure_packages dpkg-dev patch git nasm meson ninja-build autoconf automake libtool
# dpkg-dev patch:        unpack Debian's source packages with their patches; patch tkdnd
# git:                   fetches tkdnd when no local copy of it is given
# nasm meson ninja-build: FFmpeg's, x264's and dav1d's assembly; dav1d's build
# autoconf automake libtool: zimg's configure, which its release sources lack
ensure_packages xvfb x11-utils xdotool python3 python3-gi gir1.2-gtk-3.0 ffmpeg
# xvfb:                  the private display the program's window tests run on
# x11-utils:             xprop, which reads the window's icons as wine hands them to X
# xdotool python3-gi gir1.2-gtk-3.0: the drag tool that drops files onto it
# ffmpeg:                makes the test videos; ffprobe reads the parts

# Every package is dated from the commit, here and in the second build below.
SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=0
export SOURCE_DATE_EPOCH

# configure SOURCE BUILD [cmake options]
configure() {
  cmake -S "$1" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$1/cmake/mingw-w64-x86_64.cmake" \
    -DQUENFOLD_WITH_TOOLKIT=ON -DQUENFOLD_PACKAGED=ON -DQUENFOLD_TKDND_ARCHIVE="$tkdnd_archive" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${@:3}" >/dev/null
}
package() { (cd "$1" && cpack -G ZIP >/dev/null); }

configure "$top" "$build"
cmake --build "$build" -j"$(nproc)"
package "$build"
zip=$(ls "$build"/quenfold-*-windows-x64.zip)
echo "built $zip"

# The same sources give the same bytes from every machine: the sources copied
# into a second folder, deeper than the first, and the program built there
# again (without its tests; the dependencies come from the cache, built once
# for both), give the same packages, byte for byte.
started=$SECONDS
again=$build/same-bytes/a-second-checkout-in-a-folder-deeper-than-the-first
rm -rf "$build/same-bytes"
mkdir -p "$again/source"
(cd "$top" && tar -cf - --exclude=./.git --exclude='./build*' .) | tar -xf - -C "$again/source"
configure "$again/source" "$again/build" -DQUENFOLD_BUILD_TESTS=OFF
cmake --build "$again/build" -j"$(nproc)" >/dev/null
package "$again/build"
for made in "$build"/quenfold-*-windows-x64*; do
  [ -f "$made" ] || continue
  if ! cmp -s "$made" "$again/build/${made##*/}"; then
    echo "${made##*/} differs when built in another folder:" >&2
    cmp "$made" "$again/build/${made##*/}" >&2 || true
    exit 1
  fi
  echo "same bytes from two folders: $(sha256sum "$made" | cut -d' ' -f1) ${made##*/}"
done
rm -rf "$build/same-bytes"
echo "the second build took $((SECONDS - started)) s"

unpacked=$build/unpacked
rm -rf "$unpacked"
unzip -q "$zip" -d "$unpacked"
"$top/scripts/windows-imports.sh" "$unpacked"

# Everything wine keeps lives in the build directory.
export WINEPREFIX=$build/wineprefix
# Wine's crash debugger would otherwise catch every crash, which costs seconds
# each and turns some crashes into exit status 0.
export WINEDLLOVERRIDES="winedbg.exe=d"
export WINEDEBUG=fixme-all

# The window tests (WindowsProgram) use a prefix of their own, which they set up
# without a display and then start on each test's display; this one serves the
# tests without a window.
# Wine starts its server and background services with the first program it
# runs, and they keep that program's standard streams: started under ctest, they
# would hold its pipes open, and each test and each test discovery would wait
# for them to go away. So they are started here, on /dev/null, and kept up until
# the tests are done.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
wineboot -i </dev/null >/dev/null 2>&1

(cd "$build" && ctest --output-on-failure --timeout 300 -j"$(nproc)")
