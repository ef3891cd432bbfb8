#!/usr/bin/env bash
# Installs what building, running and testing Quenfold needs on Debian 12, as root.
# Packages already present are left alone, so a second run costs nothing.
set -euo pipefail

packages=(
  g++ make cmake             # the compiler and the build
  tcl-dev tk-dev tkdnd       # the window toolkit and its drag-and-drop extension
  ffmpeg                     # the engine (run as a program, never linked)
  libgtest-dev               # the test framework
  xvfb xauth x11-utils       # a display for the window tests
  xdotool python3-gi gir1.2-gtk-3.0  # real drag-and-drop from another X client
  util-linux mount           # private mount namespaces; mcookie for test X servers
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "${missing[@]}" >/dev/null
fi
