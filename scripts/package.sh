#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of the program: the window program, wavegen with
# its chart module, their data, manual pages, launcher, icons and metadata.
# The build has a folder of its own, build-package/ (preset "package"), that
# holds only what the package ships, so no test or benchmark is built for it,
# and it is compiled with the hardening flags Debian builds its own packages
# with. The build's progress goes to standard error; the package's path is
# printed on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/setup.sh --package
  # Fortified functions, the strong stack protector, relocations read-only
  # and bound at start. The project's own options (-ffp-contract=off
  # -fno-fast-math, for exact numbers) come after these on every compiler
  # line, so no flag from here can undo them.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  cmake --preset package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
  cmake --build --preset package
  (cd build-package && cpack -G DEB)
} >&2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)
echo "$PWD/build-package/quillane_${version}_$(dpkg --print-architecture).deb"
