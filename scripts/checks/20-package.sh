#!/usr/bin/env bash
# Builds the Debian package and the packaged folder, each in a build directory
# of its own under build-package/, and checks what a user gets from them: the
# launcher, icon, manual page and software-centre entry; the package's files,
# dependencies, licence and changelog, and lintian's verdict on it; that apt
# installs it, that the installed program starts and reports "System Ready", and
# that apt removes it again; that the folder holds just the program, its engine
# and its licence, and that the program finds that engine with every system
# FFmpeg hidden. Once installed, the package is removed on every way out.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/scripts/lib.sh"
build=$top/build-package
app_id=io.github.quenfold.Quenfold
started=$SECONDS

# desktop-file-utils, groff-base, libxml2-utils: validate launcher, manual page, icon
# dpkg-dev, file: CPack's dpkg-shlibdeps step; tk8.6, xvfb, xauth: start and ask the program
# ffmpeg, tkdnd: the package's own dependencies, present before it comes and after it goes
# librsvg2-bin: the build renders the window's icon; appstream, lintian: the entry and the package
ensure_packages cmake g++ make tcl-dev tk-dev librsvg2-bin \
  desktop-file-utils groff-base libxml2-utils dpkg-dev file tk8.6 xvfb xauth ffmpeg tkdnd appstream lintian

step() { echo "-- $*"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
installed() { package_installed quenfold; }

work=$(mktemp -d)
cleanup() {
  if [ -n "${we_installed:-}" ] && installed; then
    echo "-- removing the package left installed"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 quenfold >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the program (with any wrapper words before it) on a display of its own
# and prints its status bar's text, read with Tk's send once the program answers.
cat >"$work/ask.tcl" <<'EOF'
wm withdraw .
puts [send quenfold {.status_bar cget -text}]
exit
EOF
cat >"$work/start-and-ask.sh" <<'EOF'
here=$(dirname "$0")
"$@" 2>"$here/program.log" &
program=$!
trap 'kill "$program" 2>/dev/null' EXIT
for _ in $(seq 300); do
  if ! kill -0 "$program" 2>/dev/null; then
    echo "the program ended at start-up: $(cat "$here/program.log")" >&2
    exit 1
  fi
  if wish "$here/ask.tcl" 2>/dev/null; then exit 0; fi
  sleep 0.2
done
echo "the program did not answer" >&2
exit 1
EOF
status_of() { timeout -k 10 180 xvfb-run -a bash "$work/start-and-ask.sh" "$@"; }

step "launcher, icon, manual page and software-centre entry"
desktop-file-validate "$top/packaging/$app_id.desktop" || fail "desktop-file-validate: $app_id.desktop"
grep -qx "Exec=quenfold" "$top/packaging/$app_id.desktop" || fail "the launcher does not start quenfold"
grep -qx "Icon=$app_id" "$top/packaging/$app_id.desktop" || fail "the launcher does not name the icon $app_id"
# Docks match the running window to its launcher by the window's class.
grep -qx "StartupWMClass=Quenfold" "$top/packaging/$app_id.desktop" || fail "the launcher names no window class Quenfold"
# Warnings fail too: a software centre may drop an entry that has them.
no_warnings() {
  local report
  report=$("$@" 2>&1) || fail "$* failed: $report"
  if grep -qE '^(E|W):' <<<"$report"; then fail "$* reports: $report"; fi
  echo "   $1 $2: ${report##*$'\n'}"
}
no_warnings appstreamcli validate --no-net --explain "$top/packaging/$app_id.metainfo.xml"
xmllint --noout "$top/packaging/$app_id.svg" || fail "the icon is not well-formed SVG"
manual_warnings=$(groff -man -ww -z "$top/packaging/quenfold.1.in" 2>&1)
[ -z "$manual_warnings" ] || fail "groff finds faults in the manual page: $manual_warnings"

step "building the Debian package in $build/deb"
if installed; then fail "quenfold is installed already; remove it first (apt-get remove quenfold)"; fi
# Built as Debian builds its packages: with the hardening flags of dpkg-buildflags.
package_flags() { (cd "$top" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
cmake -S "$top" -B "$build/deb" -DCMAKE_BUILD_TYPE=Release -DQUENFOLD_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(package_flags CPPFLAGS) $(package_flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(package_flags LDFLAGS)" >/dev/null
cmake --build "$build/deb" -j"$(nproc)" >/dev/null
rm -f "$build/deb"/quenfold_*.deb
(cd "$build/deb" && cpack -G DEB >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
debs=("$build/deb"/quenfold_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single quenfold_*.deb: ${debs[*]}"
deb=${debs[0]}
echo "   $(basename "$deb"): $(stat -c %s "$deb") bytes"

step "the package's dependencies and files"
depends=$(dpkg-deb -f "$deb" Depends)
echo "   Depends: $depends"
IFS=, read -ra depends_items <<<"$depends"
for needed in ffmpeg tkdnd libtcl8.6 libtk8.6; do
  found=
  for item in "${depends_items[@]}"; do
    item=${item# }
    [ "${item%% *}" = "$needed" ] && found=1
  done
  [ -n "$found" ] || fail "Depends does not name $needed"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/quenfold ./usr/share/applications/$app_id.desktop \
  ./usr/share/icons/hicolor/scalable/apps/$app_id.svg ./usr/share/man/man1/quenfold.1.gz \
  ./usr/share/metainfo/$app_id.metainfo.xml ./usr/share/doc/quenfold/copyright ./usr/share/doc/quenfold/changelog.gz; do
  grep -qxF "$file" <<<"$contents" || fail "the package holds no $file"
done
# The package, its changelog and the software centre's newest release name one version.
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(dpkg-parsechangelog -l "$top/packaging/changelog" -S Version)
release_version=$(xmllint --xpath 'string(/component/releases/release[1]/@version)' \
  "$top/packaging/$app_id.metainfo.xml")
[ "$changelog_version" = "$version" ] || fail "the changelog's version $changelog_version is not the package's $version"
[ "$release_version" = "$version" ] || fail "the metainfo's newest release $release_version is not the package's $version"

step "lintian on the package, and AppStream on the tree it installs"
# Errors and warnings fail; lintian's informational tags do not.
lintian_report=$(lintian --fail-on error,warning "$deb" 2>"$work/lintian.err") ||
  fail "lintian: $lintian_report $(cat "$work/lintian.err")"
echo "   lintian: ${lintian_report:-no tags}"
mkdir "$work/tree"
dpkg-deb -x "$deb" "$work/tree"
# The tree as a software centre reads it: the entry, its launcher and its icon together.
no_warnings appstreamcli validate-tree --no-net --explain "$work/tree"

step "apt installs the package"
we_installed=1
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 \
  "./$(basename "$deb")" >/dev/null 2>"$work/apt.log") || fail "apt-get install: $(cat "$work/apt.log")"
installed || fail "dpkg does not list quenfold as installed"
desktop-file-validate /usr/share/applications/$app_id.desktop || fail "the installed launcher does not validate"

step "the installed /usr/bin/quenfold starts and shows System Ready"
status=$(cd "$work" && PATH=/usr/bin:/bin status_of /usr/bin/quenfold) || fail "the installed program did not answer"
echo "   status bar: $status"
[ "$status" = "System Ready" ] || fail "the status bar says \"$status\""

step "apt removes the package"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 quenfold >/dev/null
! installed || fail "quenfold is still installed"
[ ! -e /usr/bin/quenfold ] || fail "/usr/bin/quenfold is still there"

step "the packaged folder, built in $build/folder"
cmake -S "$top" -B "$build/folder" -DCMAKE_BUILD_TYPE=Release -DQUENFOLD_BUILD_TESTS=OFF -DQUENFOLD_PACKAGED=ON \
  >/dev/null
cmake --build "$build/folder" -j"$(nproc)" >/dev/null
cmake --install "$build/folder" --prefix "$work/folder" >/dev/null
listing=$(cd "$work/folder" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$listing" = "./LICENSE ./ffmpeg.exe ./quenfold " ] || fail "the folder holds: $listing"
[ -f "$work/folder/ffmpeg.exe" ] && [ ! -L "$work/folder/ffmpeg.exe" ] || fail "ffmpeg.exe is no regular file"
version=$("$work/folder/ffmpeg.exe" -version) || fail "ffmpeg.exe does not run"
[[ $version == "ffmpeg version "* ]] || fail "ffmpeg.exe is not FFmpeg: ${version%%$'\n'*}"

step "the folder's program finds its own engine with every system FFmpeg hidden"
hide_engines='for f in /usr/local/bin/ffmpeg /usr/bin/ffmpeg /opt/homebrew/bin/ffmpeg /opt/local/bin/ffmpeg /snap/bin/ffmpeg; do
  if [ -e "$f" ]; then mount --bind /dev/null "$f" || exit 97; fi
done
exec "$@"'
status=$(cd "$work" && PATH=/usr/bin:/bin status_of unshare --mount --propagation private /bin/sh -c "$hide_engines" sh \
  "$work/folder/quenfold") || fail "the folder's program did not answer"
echo "   status bar: $status"
[ "$status" = "System Ready" ] || fail "the status bar says \"$status\""

echo "package checks passed in $((SECONDS - started)) s"
