#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs both programs for 64-bit Windows: builds them with the cross
# compiler and the libraries of scripts/windows-toolkit.sh (preset
# "windows", folder build-windows/) and makes
# build-windows/quillane-<version>-win64.zip, one folder of that name that
# runs as unpacked, from any folder, with nothing installed:
#   wave_generator.exe, wavegen.exe and wavegen_png.dll (wavegen's charts),
#   setting.ini and about.txt, translations/qtbase_ja.qm (Qt's own texts in
#   Japanese), README.txt, COPYING.txt, THIRD-PARTY.txt, SOURCE.txt and
#   licenses/ (each bundled library's licence texts and Debian copyright).
# The texts have CR LF line ends, as Windows' own text files have them.
# From the same folder, build-windows/quillane-<version>-win64-setup.exe,
# the installer (scripts/windows-installer.sh, with NSIS).
# The build's progress goes to standard error; the archive's path and then
# the installer's are printed on standard output, one a line.
# scripts/windows-test.sh unpacks the archive, runs what it holds under wine,
# and installs and uninstalls with the installer.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/setup.sh --windows
  cmake --preset windows -DWAVE_WARNINGS_AS_ERRORS="${WAVE_WARNINGS_AS_ERRORS:-OFF}"
  cmake --build --preset windows --target wave_generator wavegen wavegen_png
} >&2
toolkit=$(scripts/windows-toolkit.sh --check)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
name=quillane-$version-win64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder=$stage/$name
mkdir -p "$folder/translations" "$folder/licenses"

# Text with CR LF line ends, whatever it had.
crlf() {
  sed -e 's/\r$//' -e 's/$/\r/' "$1" >"$2"
}
# Stripped, as programs handed to users are.
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' build-windows/CMakeCache.txt)
for program in wave_generator.exe wavegen.exe wavegen_png.dll; do
  "$strip" -o "$folder/$program" "build-windows/bin/$program"
done
crlf resources/setting.ini "$folder/setting.ini"
crlf resources/about.txt "$folder/about.txt"
# Qt's Japanese texts, which the build put beside the program.
cp build-windows/bin/translations/qtbase_ja.qm "$folder/translations/"

sed "s/@PROJECT_VERSION@/$version/" packaging/windows/README.txt >"$stage/README.txt"
crlf "$stage/README.txt" "$folder/README.txt"
crlf COPYING "$folder/COPYING.txt"
crlf packaging/windows/THIRD-PARTY.txt "$folder/THIRD-PARTY.txt"

# Each library's notices, and where its source comes from: the Debian
# source package and version it was built from (stamped by the toolkit).
{
  cat packaging/windows/SOURCE.txt
  IFS=';' read -ra libraries <<<"$toolkit"
  for library in "${libraries[@]}"; do
    for doc in "$library"/share/doc/*; do
      package=$(basename "$doc")
      mkdir -p "$folder/licenses/$package"
      for text in "$doc"/*; do
        crlf "$text" "$folder/licenses/$package/$(basename "$text")"
      done
      echo "  $package $(cat "$library/.complete")"
    done
  done
  # The compiler's runtime and the headers compiled in, from the build
  # machine's Debian packages.
  dpkg-query -W -f='  ${source:Package} ${source:Version}\n' libcli11-dev mingw-w64-x86-64-dev \
    gcc-mingw-w64-x86-64-posix-runtime
} >"$stage/SOURCE.txt"
crlf "$stage/SOURCE.txt" "$folder/SOURCE.txt"

archive=$PWD/build-windows/$name.zip
rm -f "$archive"
cmake -E chdir "$stage" cmake -E tar cf "$archive" --format=zip "$name"
installer=$PWD/build-windows/$name-setup.exe
rm -f "$installer"
scripts/windows-installer.sh "$folder" "$version" build-windows/generated/quillane.ico "$installer"
echo "$archive"
echo "$installer"
