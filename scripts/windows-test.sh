#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows suite: the engine, the settings, wavegen and their tests
# cross-built for 64-bit Windows with MinGW-w64 and run under wine64, in a
# wine prefix made fresh in a temporary folder and removed afterwards.
#   scripts/windows-test.sh
# The build lands in build-windows/ (see CMakePresets.json, preset
# "windows"); the programs there also run on Windows itself. Then the archive
# for Windows users (scripts/package-windows.sh) is unpacked and run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows
started=$SECONDS

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/wave-wine.XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=/usr/lib/wine/wineserver64
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

cmake --preset windows -DWAVE_WARNINGS_AS_ERRORS="${WAVE_WARNINGS_AS_ERRORS:-OFF}"
cmake --build --preset windows

# One wine server for the whole run, started first: without it each test
# program would start and stop its own, and a program starting while the
# last one shuts down loses its connection.
"$wineserver" --persistent
# Making the prefix reports a failure for its 32-bit half, which needs the
# 32-bit wine that 64-bit programs do without, and notes on its own set-up;
# neither is the suite's output, and the prefix itself is checked.
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
test -d "$WINEPREFIX/drive_c/windows/system32"
ctest --preset windows

echo "== the archive for Windows users, unpacked and run"
archive=$(scripts/package-windows.sh)
unpacked=$WINEPREFIX/unpacked
mkdir "$unpacked"
cmake -E chdir "$unpacked" cmake -E tar xf "$archive"
folder=$unpacked/$(basename "$archive" .zip)
for text in README.txt COPYING.txt THIRD-PARTY.txt; do
  if grep -qv $'\r$' "$folder/$text"; then
    echo "$text has lines that do not end in CR LF" >&2
    exit 1
  fi
done
echo "README.txt, COPYING.txt, THIRD-PARTY.txt: every line ends in CR LF"
wine=/usr/lib/wine/wine64
version=$("$wine" "$folder/wavegen.exe" --version | tr -d '\r')
expected=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
if [[ $version != "$expected" ]]; then
  echo "wavegen.exe --version says '$version', not '$expected'" >&2
  exit 1
fi
help=$("$wine" "$folder/wavegen.exe" --help)
if [[ $help != *--csv* ]]; then
  echo "wavegen.exe --help does not name --csv" >&2
  exit 1
fi
# A CSV written where the user runs it, with the window's first rows.
mkdir "$unpacked/work"
cd "$unpacked/work"
"$wine" "$folder/wavegen.exe" --use 1 --duration 0.0001 --graph-end 0.0001 --csv wave.csv
if [[ $(head -n 2 wave.csv) != $'\xef\xbb\xbf時間 (秒),重ね合わせ波形,正弦波_1\r\n0.0,0.0,0.0\r' ]]; then
  echo "unexpected CSV from the unpacked wavegen.exe:" >&2
  head -n 2 wave.csv | od -c | head >&2
  exit 1
fi
cd - >/dev/null
echo "$(basename "$archive"): wavegen.exe $version runs as unpacked, --help and a CSV"
echo "Windows suite passed in $((SECONDS - started)) s"
