#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, on a Debian machine, every package the project needs to build,
# test and run. Does nothing when all of them are already there.
#   scripts/setup.sh           what building, running and testing need
#   scripts/setup.sh --extra   also the second compiler with its sanitizer
#                              and fuzzing runtime and the package tools,
#                              for scripts/ci-extra.sh
#   scripts/setup.sh --package also what building and checking the Debian
#                              package needs
#   scripts/setup.sh --windows also the Windows cross compiler, wine,
#                              GoogleTest's sources and the tools of the
#                              real-window check, for scripts/windows-test.sh;
#                              then builds, once per machine, the libraries
#                              the Windows build needs from Debian's sources
#                              (scripts/windows-toolkit.sh: about 41 minutes
#                              on two cores; a deb-src line is added for them)
set -euo pipefail

# help2man and scdoc make the manual pages, which every build has
# (scripts/run.sh's too); ccache keeps what every build compiled (see
# CMakeLists.txt), and acl's setfacl gives the writer's tests files with
# access control lists. The session bus, the accessibility bus, pyatspi
# and xdotool read the window as a screen reader does, in the real-window
# tests.
packages=(
  build-essential cmake ccache pkg-config help2man scdoc acl
  qt6-base-dev qt6-svg-dev libqcustomplot-dev qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libsndfile1-dev libfftw3-dev libmpfr-dev
  fonts-noto-cjk fonts-dejavu-core fonts-liberation2
  xvfb xauth x11-utils util-linux
  dbus at-spi2-core python3-pyatspi xdotool
)
if [[ ${1:-} == --extra ]]; then
  packages+=(clang libclang-rt-14-dev clang-format git)
fi
if [[ ${1:-} == --extra || ${1:-} == --package ]]; then
  # Building the Debian package and checking it, and driving the installed
  # program, its manual pages and its completion.
  packages+=(dpkg-dev desktop-file-utils appstream lintian xdotool xclip x11-apps python3
    man-db bash-completion)
fi

if [[ ${1:-} == --windows ]]; then
  # The cross compiler and wine; Debian's source tools, Ninja and Python for
  # the libraries and the program's icon; Xvfb, xdotool, xwd and xclip for
  # the window under wine.
  packages+=(g++-mingw-w64-x86-64-posix wine64 googletest dpkg-dev ninja-build python3
    xdotool x11-apps xclip)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ ${1:-} == --windows ]]; then
  # The Windows libraries come from Debian's source packages, which apt
  # fetches only with a deb-src line for this release.
  scripts_dir=$(dirname "$0")
  if ! "$scripts_dir/windows-toolkit.sh" --check >/dev/null; then
    if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then
      codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
      echo "Adding Debian's source packages for $codename to apt's sources"
      "${sudo[@]}" tee /etc/apt/sources.list.d/quillane-sources.sources >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
      "${sudo[@]}" apt-get update -q
    fi
    "$scripts_dir/windows-toolkit.sh" >/dev/null
  fi
fi
