#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of the program into build/: the window program,
# wavegen with its chart module, their data, launcher, icon and metadata.
# Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package
cmake --preset default -DCMAKE_INSTALL_PREFIX=/usr
cmake --build --preset default --target wave_generator wavegen wave_changelog
(cd build && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
echo "$PWD/build/quillane_${version}_$(dpkg --print-architecture).deb"
