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
#                              GoogleTest's sources, NSIS and the tools of
#                              the real-window check, for
#                              scripts/windows-test.sh;
#                              then builds, once per machine, the libraries
#                              the Windows build needs from Debian's sources
#                              (scripts/windows-toolkit.sh: about 41 minutes
#                              on two cores; deb-src entries are added for
#                              the machine's own apt sources)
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
  # the libraries and the program's icon; NSIS for the installer; Xvfb,
  # xdotool, xwd and xclip for the window under wine.
  packages+=(g++-mingw-w64-x86-64-posix wine64 googletest dpkg-dev ninja-build python3 nsis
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
  # fetches only with deb-src entries. They are made from the machine's own
  # deb entries (the same addresses, suites, components and keys, type
  # deb-src), so that a machine on a mirror or behind a proxy asks the
  # archives it already uses, never another.
  scripts_dir=$(dirname "$0")
  if ! "$scripts_dir/windows-toolkit.sh" --check >/dev/null; then
    if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then
      sources=/etc/apt/sources.list.d/quillane-sources
      echo "Adding deb-src entries for the machine's own apt sources ($sources.sources, $sources.list)"
      # deb822 files: every enabled stanza of type deb again as deb-src.
      shopt -s nullglob
      own=()
      for file in /etc/apt/sources.list.d/*.sources; do
        if [[ $file != "$sources.sources" ]]; then own+=("$file"); fi
      done
      awk 'BEGIN { RS = "" }
           /(^|\n)Enabled: *no/ { next }
           /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|$|\n)/ {
             out = ""
             n = split($0, lines, "\n")
             for (i = 1; i <= n; i++) {
               if (lines[i] ~ /^#/) continue
               if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
               out = out lines[i] "\n"
             }
             printf "%s\n", out
           }' "${own[@]}" /dev/null | "${sudo[@]}" tee "$sources.sources" >/dev/null
      # One-line files: every "deb" line again as "deb-src".
      lists=()
      for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        if [[ -f $list && $list != "$sources.list" ]]; then lists+=("$list"); fi
      done
      if ((${#lists[@]} > 0)); then
        sed -n 's/^[[:space:]]*deb[[:space:]]\{1,\}/deb-src /p' "${lists[@]}" | "${sudo[@]}" tee "$sources.list" >/dev/null
      fi
      shopt -u nullglob
      "${sudo[@]}" apt-get update -q
    fi
    "$scripts_dir/windows-toolkit.sh" >/dev/null
  fi
fi
