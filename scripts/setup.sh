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
#   scripts/setup.sh --windows also the Windows cross compiler, wine and
#                              GoogleTest's sources, for scripts/windows-test.sh
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev libqcustomplot-dev qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libsndfile1-dev libfftw3-dev
  fonts-noto-cjk fonts-dejavu-core fonts-liberation2
  xvfb xauth x11-utils util-linux
)
if [[ ${1:-} == --extra ]]; then
  packages+=(clang libclang-rt-14-dev clang-format git)
fi
if [[ ${1:-} == --extra || ${1:-} == --package ]]; then
  # Building the Debian package (with its manual pages) and checking it,
  # and driving the installed program, its manual pages and its completion.
  packages+=(dpkg-dev help2man scdoc desktop-file-utils appstream lintian xdotool xclip x11-apps python3
    man-db bash-completion)
fi

if [[ ${1:-} == --windows ]]; then
  packages+=(g++-mingw-w64-x86-64-posix wine64 googletest)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
