#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows suite: the engine, the settings, wavegen and their tests
# cross-built for 64-bit Windows with MinGW-w64 and run under wine64, in a
# wine prefix made fresh in a temporary folder and removed afterwards.
#   scripts/windows-test.sh
# The build lands in build-windows/ (see CMakePresets.json, preset
# "windows"); the programs there also run on Windows itself.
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
echo "Windows suite passed in $((SECONDS - started)) s"
