#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs wavegen for 64-bit Windows: builds it with the cross compiler
# (preset "windows", folder build-windows/) and makes
# build-windows/quillane-wavegen-<version>-win64.zip, a folder of that name
# holding wavegen.exe, README.txt, COPYING.txt and THIRD-PARTY.txt, the
# texts with CR LF line ends as Windows' own text files have them.
# The build's progress goes to standard error; the archive's path is
# printed on standard output. scripts/windows-test.sh unpacks the archive and
# runs what it holds under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/setup.sh --windows
  cmake --preset windows -DWAVE_WARNINGS_AS_ERRORS="${WAVE_WARNINGS_AS_ERRORS:-OFF}"
  cmake --build --preset windows --target wavegen
} >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
name=quillane-wavegen-$version-win64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"

# Text with CR LF line ends, whatever it had.
crlf() {
  sed -e 's/\r$//' -e 's/$/\r/' "$1" >"$2"
}
# Stripped, as a program handed to users is.
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' build-windows/CMakeCache.txt)
"$strip" -o "$stage/$name/wavegen.exe" build-windows/bin/wavegen.exe
sed "s/@PROJECT_VERSION@/$version/" packaging/windows/README.txt >"$stage/README.txt"
crlf "$stage/README.txt" "$stage/$name/README.txt"
crlf COPYING "$stage/$name/COPYING.txt"
crlf packaging/windows/THIRD-PARTY.txt "$stage/$name/THIRD-PARTY.txt"

archive=$PWD/build-windows/$name.zip
rm -f "$archive"
cmake -E chdir "$stage" cmake -E tar cf "$archive" --format=zip "$name"
echo "$archive"
