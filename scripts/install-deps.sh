#!/usr/bin/env bash
# Installs what building, running and testing Quenfold needs on Debian 12, as root.
# Packages already present are left alone, so a second run costs nothing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ensure_packages \
  g++ make cmake \
  tcl-dev tk-dev tkdnd \
  ffmpeg \
  libgtest-dev \
  librsvg2-bin \
  xvfb xauth x11-utils \
  xdotool python3-gi gir1.2-gtk-3.0 \
  util-linux mount \
  exfatprogs exfat-fuse
# g++ make cmake:            the compiler and the build
# tcl-dev tk-dev tkdnd:      the window toolkit and its drag-and-drop extension
# ffmpeg:                    the engine (run as a program, never linked)
# libgtest-dev:              the test framework
# librsvg2-bin:              renders the icon from its SVG artwork when the program is built
# xvfb xauth x11-utils:      private X servers for the window tests (xprop)
# xdotool python3-gi gir1.2-gtk-3.0: real drag-and-drop from another X client
# util-linux mount:          private mount namespaces; mcookie for X authorization
# exfatprogs exfat-fuse:     a card's exFAT image (mkfs.exfat), mounted through FUSE
#                            in a private mount namespace for the window tests
