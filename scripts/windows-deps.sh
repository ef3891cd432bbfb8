#!/usr/bin/env bash
# Builds for 64-bit Windows, with mingw-w64 and from pinned sources only, what
# the Windows program links and ships, and links it into LINK_DIR:
#   LINK_DIR/tk       prefix/   Tcl and Tk 8.6 (static, from Debian's source
#                               packages), tkdnd (a DLL) and Tcl's dde package
#                     tk-rc/    Tk's resource scripts, which the program links in
#                     licenses/ the licence texts that go out with them
#   LINK_DIR/ffmpeg   ffmpeg.exe  one static program from Debian's ffmpeg, x264,
#                                 dav1d, zimg and zlib source packages
#                     licenses/   its licence
#                     build-record.txt  the sources, their hashes and the
#                                 configure line
#                     config/     the parser lists of its sources and its build
# Each of the two is built once into the cache folder, under a key made of all
# that goes into it (source hashes, patches, flags, the build steps' own code
# and the compilers), so a rerun, or another checkout on the machine, reuses it
# and any change to an input builds it anew beside the old one.
#   usage: windows-deps.sh LINK_DIR
#   QUENFOLD_TKDND_ARCHIVE  a local copy of tkdnd 2.9.5's sources (else: git)
#   XDG_CACHE_HOME          the cache is $XDG_CACHE_HOME/quenfold (~/.cache/quenfold)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 LINK_DIR" >&2; exit 2; }
mkdir -p "$1"
link_dir=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quenfold
downloads=$cache/sources
mkdir -p "$downloads"
if [ -n "${QUENFOLD_TKDND_ARCHIVE:-}" ]; then
  QUENFOLD_TKDND_ARCHIVE=$(realpath "$QUENFOLD_TKDND_ARCHIVE")
fi

# A part is shared by every commit that has its inputs: no date of the commit
# that happens to build it goes in.
unset SOURCE_DATE_EPOCH

host=x86_64-w64-mingw32
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# The Debian source packages, each as package=version and then its files with
# their SHA-256. These are the versions of Debian 12 that the Linux program runs.
debian_packages=(
  "tcl8.6=8.6.13+dfsg-2"
  "tcl8.6_8.6.13+dfsg-2.dsc 7965fd63c4cb970d0f675f574f6730114c806139e433cb3589a428658fc4d0cd"
  "tcl8.6_8.6.13+dfsg.orig.tar.gz 83bce7277e3825df0179567e0d8a431ebb1a126df53ea4a94af89dd4dd0f26d5"
  "tcl8.6_8.6.13+dfsg-2.debian.tar.xz 899c8d800988caa1f5a8b070d3697f29c3d098754416cc2816b94dfa93aef009"
  "tk8.6=8.6.13-2"
  "tk8.6_8.6.13-2.dsc 12783fea0125ef3e67a1a07b2b24f7e27329214394ca5b543bd38716a91d7a1e"
  "tk8.6_8.6.13.orig.tar.gz 2e65fa069a23365440a3c56c556b8673b5e32a283800d8d9b257e3f584ce0675"
  "tk8.6_8.6.13-2.debian.tar.xz 1e57bc189cfa3e73e140aa1853b91e6c9a4da99eccd931de24e0c2cd525f8319"
  "ffmpeg=7:5.1.9-0+deb12u1"
  "ffmpeg_5.1.9-0+deb12u1.dsc 055f82fca9a92f1d47216be2c2488d09373c7ca154806fbc36b0127c191d5104"
  "ffmpeg_5.1.9.orig.tar.xz d9b593bb2ba93d4b50f74177e0cdcd41747e708596367deed0c30348a71dd176"
  "ffmpeg_5.1.9-0+deb12u1.debian.tar.xz 71b20472ecd2764bc98e3229d34c0f7c8dcfe4a6cbacc23fd5604c23bac04632"
  "ffmpeg_5.1.9.orig.tar.xz.asc 443e6cdfe1560aab22f90ec40a967866ee04d5bbea32bc32625bd6e514d589f4"
  "x264=2:0.164.3095+gitbaee400-3"
  "x264_0.164.3095+gitbaee400-3.dsc ff07057854b87d9b6751e2de93bb131739faff3ac079f35db2a371e89e876f2a"
  "x264_0.164.3095+gitbaee400.orig.tar.gz 8b237e94b08c196a1da22f2f25875f10be4cff3648df4eeff21e00da8f683fc2"
  "x264_0.164.3095+gitbaee400-3.debian.tar.xz 4980a5595db7465c8035e872d31e0eedd98dea936c1601f1cc338433eaff96b7"
  "dav1d=1.0.0-2+deb12u1"
  "dav1d_1.0.0-2+deb12u1.dsc 590dba7fc0ce89cac8bdfbd2cd54594d65dff8b0b4becad1f558e033dd506cb4"
  "dav1d_1.0.0.orig.tar.xz 51737db7e4897e599684f873a4725176dd3c779e639411d7c4fce134bb5ebb82"
  "dav1d_1.0.0-2+deb12u1.debian.tar.xz ae53e2bda2a18275cc66570194fced9b9681df2b3b8e041586a26a59d69a727e"
  "dav1d_1.0.0.orig.tar.xz.asc 208004c32681803aaaf41908d0ec5efe4ee0c20b4ea6258a7ddbf2291925c279"
  "zlib=1:1.2.13.dfsg-1"
  "zlib_1.2.13.dfsg-1.dsc 3fa1e6b2fc525062aa88207dda52fed8e045373c809d362fe8a2bfbf7cf515a8"
  "zlib_1.2.13.dfsg.orig.tar.bz2 71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1"
  "zlib_1.2.13.dfsg-1.debian.tar.xz f66cf3d4f2d7defcd4d1fd1fb0a11ee39f1e01b42ec7d059c9dc5c1695133c44"
)
# Pins only the FFmpeg part uses: they join the list after the Tk part is keyed,
# so a library of FFmpeg's does not build Tcl and Tk anew.
ffmpeg_only_packages=(
  "zimg=3.0.4+ds1-1"
  "zimg_3.0.4+ds1-1.dsc ea5d53317cc534e15f6ef21764c8a1fe0a38620a5db948763cef2f8e879c6f67"
  "zimg_3.0.4+ds1.orig.tar.xz 19266d15ffb2f4b36835878ac776c746664725227ac3d10ec5e415a55765cf06"
  "zimg_3.0.4+ds1-1.debian.tar.xz 4d62f65b5f236da02fc45683ce00a006ad5203a604cd5ef4385720a78078b160"
)
tkdnd_repository=https://github.com/petasis/tkdnd
tkdnd_tag=tkdnd-release-test-v2.9.5.10
tkdnd_commit=75c2d05688196c29fc900f7cc99c9b67b013418e
tkdnd_archive_sha256=ae49836f2c45a6b48a8633497b1f658e395778a8b4daa34569958f5fc760d112

# Keeps a step's output out of the build log unless the step fails. The step
# runs apart, where errexit holds (in an if's condition it would not).
logged() {
  local log=$work/$1.log
  shift
  ("$@") >"$log" 2>&1 &
  if ! wait $!; then
    tail -n 40 "$log" >&2
    echo "failed: $*; the whole log is $log" >&2
    return 1
  fi
}

sha256_of() { sha256sum "$1" | cut -d' ' -f1; }

# Compiled in as __FILE__ and written into debugging information, the part's
# build folder would name the builder's cache and home: it is written as a
# folder relative to it instead.
prefix_map() { echo "-ffile-prefix-map=$work/="; }

# The pinned files of one source package, one "file sha256" a line.
package_files() {
  local entry in_package=0
  for entry in "${debian_packages[@]}"; do
    case $entry in
      *=*) [ "${entry%%=*}" = "$1" ] && in_package=1 || in_package=0 ;;
      *) [ $in_package -eq 0 ] || echo "$entry" ;;
    esac
  done
}

package_version() {
  local entry
  for entry in "${debian_packages[@]}"; do
    [ "${entry%%=*}" != "$1" ] || { echo "${entry#*=}"; return; }
  done
}

# Debian's sources through a private source list: the system's apt set-up stays
# as it is. The same mirror, suite and keyring as the system's own entry. Files
# already in the download folder with the pinned hash are not fetched again.
fetch_debian_package() {
  local package=$1 name hash missing=0
  while read -r name hash; do
    [ -f "$downloads/$name" ] && [ "$(sha256_of "$downloads/$name")" = "$hash" ] || missing=1
  done < <(package_files "$package")
  if [ $missing -eq 1 ]; then
    local system=/etc/apt/sources.list.d/debian.sources uri=http://deb.debian.org/debian suite=bookworm
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg apt_dir=$downloads/apt
    if [ -f "$system" ]; then
      uri=$(awk '/^URIs:/ {print $2; exit}' "$system")
      suite=$(awk '/^Suites:/ {print $2; exit}' "$system")
      keyring=$(awk '/^Signed-By:/ {print $2; exit}' "$system")
    fi
    local apt=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
               -o Dir::State::Lists="$apt_dir/lists")
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/files"
    echo "deb-src [signed-by=$keyring] $uri $suite main" >"$apt_dir/sources.list"
    if ! (cd "$apt_dir/files" && apt-get "${apt[@]}" update -qq &&
          apt-get "${apt[@]}" source --download-only "$package=$(package_version "$package")") \
          >"$apt_dir/log" 2>&1; then
      cat "$apt_dir/log" >&2
      echo "could not download Debian's source package $package $(package_version "$package") from $uri." >&2
      echo "To build without a network, put these files (from any Debian mirror or" >&2
      echo "snapshot.debian.org) into $downloads/ and run the build again:" >&2
      package_files "$package" | sed 's/^/  /' >&2
      return 1
    fi
    while read -r name hash; do
      [ -f "$apt_dir/files/$name" ] && mv "$apt_dir/files/$name" "$downloads/$name"
    done < <(package_files "$package")
    rm -rf "$apt_dir"
  fi
  while read -r name hash; do
    [ -f "$downloads/$name" ] || { echo "$package: $name was not downloaded" >&2; return 1; }
    local actual
    actual=$(sha256_of "$downloads/$name")
    if [ "$actual" != "$hash" ]; then
      echo "$downloads/$name has SHA-256 $actual, but the build is pinned to $hash:" >&2
      echo "it is not the file the build was made for; stopping (remove it to download it again)." >&2
      return 1
    fi
  done < <(package_files "$package")
}

# A Debian source package unpacked into DIR with Debian's patches applied, as
# Debian builds it.
unpack_debian_package() {
  local dsc
  dsc=$(package_files "$1" | awk '/\.dsc / {print $1}')
  rm -rf "$2"
  dpkg-source -x "$downloads/$dsc" "$2" >/dev/null
}

# tkdnd's sources into DIR: from the archive given, checked against its hash,
# or else from tkdnd's own repository at the release's tag, checked against the
# commit that tag names.
fetch_tkdnd() {
  rm -rf "$1"
  mkdir -p "$1"
  if [ -n "${QUENFOLD_TKDND_ARCHIVE:-}" ]; then
    local actual
    [ -f "$QUENFOLD_TKDND_ARCHIVE" ] || { echo "tkdnd sources not found: $QUENFOLD_TKDND_ARCHIVE" >&2; return 1; }
    actual=$(sha256_of "$QUENFOLD_TKDND_ARCHIVE")
    if [ "$actual" != "$tkdnd_archive_sha256" ]; then
      echo "$QUENFOLD_TKDND_ARCHIVE has SHA-256 $actual, not $tkdnd_archive_sha256:" >&2
      echo "it is not the tkdnd 2.9.5 archive the build was made for; stopping." >&2
      return 1
    fi
    tar -xzf "$QUENFOLD_TKDND_ARCHIVE" -C "$1" --strip-components=1
    return
  fi
  if ! git -c advice.detachedHead=false clone -q --depth 1 --branch "$tkdnd_tag" \
         "$tkdnd_repository" "$1" >&2; then
    echo "could not fetch tkdnd with git from $tkdnd_repository (tag $tkdnd_tag)." >&2
    echo "To build without a network, give a local copy of its sources:" >&2
    echo "  QUENFOLD_TKDND_ARCHIVE=/path/to/tkdnd-2.9.5-src.tar.gz (SHA-256 $tkdnd_archive_sha256)" >&2
    return 1
  fi
  local commit
  commit=$(git -C "$1" rev-parse HEAD)
  if [ "$commit" != "$tkdnd_commit" ]; then
    echo "tkdnd's tag $tkdnd_tag is commit $commit in $tkdnd_repository, not $tkdnd_commit; stopping." >&2
    return 1
  fi
}

# Tcl's and Tk's own configure scripts for Windows; static libraries, threads
# on. Debian's patches fit its Linux layout, so the upstream sources are built.
# Tcl compiles the folders it is installed into into its library (for
# ::tcl::pkgconfig), so it is compiled for a fixed prefix rather than the cache's
# folder, which names the builder's home; make installs it into the cache all
# the same. No time stamp in the PE headers of its DLLs.
build_autoconf() {
  local name=$1 tarball fixed_prefix=/quenfold
  shift
  tarball=$(package_files "${name}8.6" | awk '/\.orig\./ {print $1}')
  rm -rf "${work:?}/src/$name"
  mkdir -p "$work/src/$name" "$work/build-$name"
  tar -xzf "$downloads/$tarball" -C "$work/src/$name" --strip-components=1
  (cd "$work/build-$name" &&
    CC=$host-gcc-posix CFLAGS="$(prefix_map)" LDFLAGS=-Wl,--no-insert-timestamp \
      "$work/src/$name/win/configure" --host=$host --enable-64bit --enable-threads \
      --disable-shared --prefix="$out/prefix" "$@" &&
    make -j"$jobs" binaries prefix=$fixed_prefix exec_prefix=$fixed_prefix libdir=$fixed_prefix/lib &&
    make install-binaries install-libraries)
}

# tkdnd with the repository's patches to its Windows back end (see their
# headers). Its library is linked statically, or it would need
# libwinpthread-1.dll, which Windows does not have.
build_tkdnd() {
  local prefix=$out/prefix patch
  for patch in "$top"/packaging/windows/patches/tkdnd-*.patch; do
    patch -d "$work/src/tkdnd" -p1 --quiet --fuzz=0 <"$patch"
  done
  cmake -S "$work/src/tkdnd" -B "$work/build-tkdnd" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix/lib" \
    -DTCL_INCLUDE_PATH="$prefix/include" -DTK_INCLUDE_PATH="$prefix/include" \
    -DTCL_LIBRARY="$prefix/lib/libtcl86.a" -DTK_LIBRARY="$prefix/lib/libtk86.a" \
    -DTCL_STUB_LIBRARY="$prefix/lib/libtclstub86.a" -DTK_STUB_LIBRARY="$prefix/lib/libtkstub86.a" \
    -DTCL_TCLSH="$(command -v tclsh)" -DCMAKE_C_FLAGS="$(prefix_map)" -DCMAKE_CXX_FLAGS="$(prefix_map)" \
    -DCMAKE_SHARED_LINKER_FLAGS="-static -Wl,--no-insert-timestamp"
  cmake --build "$work/build-tkdnd" -j"$jobs"
  cmake --install "$work/build-tkdnd"
}

build_tk_part() {
  logged fetch-tcl fetch_debian_package tcl8.6
  logged fetch-tk fetch_debian_package tk8.6
  fetch_tkdnd "$work/src/tkdnd"
  logged tcl build_autoconf tcl
  logged tk build_autoconf tk --with-tcl="$out/prefix/lib"
  logged tkdnd build_tkdnd
  cp -r "$work/src/tk/win/rc" "$out/tk-rc"
  mkdir -p "$out/licenses"
  cp "$work/src/tcl/license.terms" "$out/licenses/tcl-license.txt"
  cp "$work/src/tk/license.terms" "$out/licenses/tk-license.txt"
  cp "$work/src/tkdnd/license.terms" "$out/licenses/tkdnd-license.txt"
}

# FFmpeg's libraries, all static, with the -win32 compilers: Windows' own
# threads, so nothing needs libwinpthread. They go into one prefix that
# pkg-config alone is pointed at.
cc_win32=$host-gcc-win32
cxx_win32=$host-g++-win32

build_zlib() {
  local source=$work/src/zlib
  unpack_debian_package zlib "$source"
  # Debian's tarball has no Windows makefile; zlib's library is its top-level C files.
  (cd "$source" &&
    for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
                inflate inftrees trees uncompr zutil; do
      $cc_win32 -O2 $(prefix_map) -c "$file.c" -o "$file.o"
    done &&
    $host-ar rcs libz.a ./*.o)
  install -D -m 644 "$source/libz.a" "$work/deps/lib/libz.a"
  install -D -m 644 -t "$work/deps/include" "$source/zlib.h" "$source/zconf.h"
}

build_x264() {
  local source=$work/src/x264
  unpack_debian_package x264 "$source"
  (cd "$source" &&
    CC=$cc_win32 CFLAGS="$(prefix_map)" ./configure --host=$host --cross-prefix=$host- --enable-static --disable-cli \
      --prefix="$work/deps" &&
    make -j"$jobs" && make install)
}

build_dav1d() {
  local source=$work/src/dav1d
  unpack_debian_package dav1d "$source"
  cat >"$work/dav1d-cross.txt" <<EOF
[binaries]
c = '$cc_win32'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
nasm = 'nasm'
pkgconfig = 'pkg-config'

[built-in options]
c_args = ['$(prefix_map)']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  meson setup "$work/build-dav1d" "$source" --cross-file "$work/dav1d-cross.txt" \
    --prefix="$work/deps" --libdir=lib --buildtype=release --default-library=static \
    -Denable_tools=false -Denable_tests=false -Denable_examples=false
  ninja -C "$work/build-dav1d" -j"$jobs" install
}

# zimg is FFmpeg's zscale filter: the colour conversions that tone-map HDR.
# Its release tarball has no configure script; autoreconf makes it, as Debian's
# build does. It is C++: libstdc++ is linked statically with it, as zimg.pc says.
build_zimg() {
  local source=$work/src/zimg
  unpack_debian_package zimg "$source"
  (cd "$source" && autoreconf --install --force &&
    CC=$cc_win32 CXX=$cxx_win32 CFLAGS="-O2 $(prefix_map)" CXXFLAGS="-O2 $(prefix_map)" \
      ./configure --host=$host --enable-static --disable-shared --prefix="$work/deps" &&
    make -j"$jobs" && make install)
}

# The manifest makes ffmpeg.exe long-path aware: Windows then lets it pass
# paths past MAX_PATH to the calls it makes without the \\?\ form.
ffmpeg_manifest() {
  cat >"$work/ffmpeg.exe.manifest" <<'EOF'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">
    <application>
      <supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>
    </application>
  </compatibility>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings xmlns:ws2="http://schemas.microsoft.com/SMI/2016/WindowsSettings">
      <ws2:longPathAware>true</ws2:longPathAware>
    </windowsSettings>
  </application>
</assembly>
EOF
  # 1 is CREATEPROCESS_MANIFEST_RESOURCE_ID, 24 is RT_MANIFEST.
  echo '1 24 "ffmpeg.exe.manifest"' >"$work/ffmpeg-manifest.rc"
  (cd "$work" && $host-windres ffmpeg-manifest.rc -O coff -o ffmpeg-manifest.o)
}

# Only the ffmpeg program is made: no ffplay, ffprobe or documentation. No
# library is found by looking around (--disable-autodetect): what it links is
# exactly what is named here. The program reads and writes local files only.
ffmpeg_flags() {
  echo --target-os=mingw32 --arch=x86_64 --cross-prefix=$host- --cc=$cc_win32 \
    --pkg-config=pkg-config --pkg-config-flags=--static \
    --enable-gpl --enable-libx264 --enable-libdav1d --enable-libzimg --enable-zlib \
    --disable-doc --disable-ffplay --disable-ffprobe --disable-network \
    --disable-autodetect --enable-w32threads
}

# FFmpeg records its configure line, which `ffmpeg -version` prints, but not
# the environment: what names a folder of the build machine goes in by
# CFLAGS, LDFLAGS and LDEXEFLAGS, so the line is the same from every machine.
# Its make strips ffmpeg.exe, and strip writes the time into the PE header
# unless SOURCE_DATE_EPOCH gives one: the date of the Debian release built.
build_ffmpeg() {
  local source=$work/src/ffmpeg
  unpack_debian_package ffmpeg "$source"
  local released
  released=$(dpkg-parsechangelog -l "$source/debian/changelog" -STimestamp)
  ffmpeg_manifest
  mkdir -p "$work/build-ffmpeg"
  # shellcheck disable=SC2046
  (cd "$work/build-ffmpeg" &&
    PKG_CONFIG_LIBDIR=$work/deps/lib/pkgconfig PKG_CONFIG_PATH='' \
      CFLAGS="-I$work/deps/include $(prefix_map)" \
      LDFLAGS="-L$work/deps/lib -Wl,--no-insert-timestamp" LDEXEFLAGS="$work/ffmpeg-manifest.o" \
      "$source/configure" $(ffmpeg_flags) --extra-ldflags=-static &&
    SOURCE_DATE_EPOCH=$released make -j"$jobs" ffmpeg.exe)
}

build_ffmpeg_part() {
  local package
  for package in ffmpeg x264 dav1d zimg zlib; do
    logged "fetch-$package" fetch_debian_package $package
  done
  mkdir -p "$work/src" "$work/deps"
  logged zlib build_zlib
  logged x264 build_x264
  logged dav1d build_dav1d
  logged zimg build_zimg
  logged ffmpeg build_ffmpeg
  cp "$work/build-ffmpeg/ffmpeg.exe" "$out/ffmpeg.exe"
  mkdir -p "$out/licenses" "$out/config"
  cp "$work/src/ffmpeg/COPYING.GPLv2" "$out/licenses/ffmpeg-license.txt"
  cp "$work/src/dav1d/COPYING" "$out/licenses/dav1d-license.txt"
  cp "$work/src/zlib/LICENSE" "$out/licenses/zlib-license.txt"
  cp "$work/src/zimg/COPYING" "$out/licenses/zimg-license.txt"
  cp "$work/build-ffmpeg/libavcodec/parser_list.c" "$out/config/parser_list.c"
  cp "$work/src/ffmpeg/libavcodec/parsers.c" "$out/config/parsers.c"
  {
    echo "Built from Debian 12's source packages, with Debian's patches applied:"
    for package in ffmpeg x264 dav1d zimg zlib; do
      echo "  $package $(package_version $package)"
      package_files $package | sed 's/^/    /'
    done
    echo "Cross-compiled with $($cc_win32 --version | head -n 1)."
    echo "FFmpeg's configure line:"
    echo "  configure $(ffmpeg_flags) --extra-ldflags=-static"
  } >"$out/build-record.txt"
}

# What a part's key covers: its build functions' code as this script defines
# them, the pins, the patches and the compilers that build it.
part_inputs() {
  local name=$1
  shift
  printf '%s\n' "${debian_packages[@]}"
  declare -f logged sha256_of prefix_map package_files package_version fetch_debian_package \
    unpack_debian_package "$@"
  case $name in
    tk)
      cat "$top"/packaging/windows/patches/tkdnd-*.patch "$top/cmake/mingw-w64-x86_64.cmake"
      # By what tkdnd's sources are checked, never where they lie: a second
      # clone, or a mirror elsewhere, finds the same part.
      if [ -n "${QUENFOLD_TKDND_ARCHIVE:-}" ]; then
        echo "tkdnd: archive $tkdnd_archive_sha256"
      else
        echo "tkdnd: git $tkdnd_commit"
      fi
      $host-gcc-posix --version
      ;;
    ffmpeg)
      $cc_win32 --version
      $cxx_win32 --version
      autoreconf --version
      automake --version
      libtoolize --version
      nasm -v
      meson --version
      ;;
  esac
}

# Builds one part into the cache unless it is there, and links it into LINK_DIR.
# A part is built in a folder of its own and renamed into place when complete;
# a lock keeps two builds of the machine from building the same part at once.
build_part() {
  local name=$1 key
  shift
  key=$(part_inputs "$name" "$@" | sha256sum | cut -c1-16)
  local entry=$cache/$name-$key
  if [ ! -d "$entry" ]; then
    exec 9>"$cache/$name-$key.lock"
    flock 9
    if [ ! -d "$entry" ]; then
      echo "building the Windows $name part into $entry"
      work=$entry.partial
      out=$work/out
      rm -rf "$work"
      mkdir -p "$out"
      "${@: -1}"
      mv "$out" "$entry"
      rm -rf "$work"
    fi
    exec 9>&-
  fi
  # A build folder from before the cache holds the part itself, not a link.
  [ -L "$link_dir/$name" ] || rm -rf "${link_dir:?}/$name"
  ln -sfn "$entry" "$link_dir/$name"
}

build_part tk fetch_tkdnd build_autoconf build_tkdnd build_tk_part
debian_packages+=("${ffmpeg_only_packages[@]}")
build_part ffmpeg build_zlib build_x264 build_dav1d build_zimg ffmpeg_manifest ffmpeg_flags build_ffmpeg \
  build_ffmpeg_part
