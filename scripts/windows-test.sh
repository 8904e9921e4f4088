#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows suite: both programs and every test suite cross-built for
# 64-bit Windows with MinGW-w64 and the libraries of
# scripts/windows-toolkit.sh, and run under wine64 on a virtual X server, in
# a wine prefix made fresh in a temporary folder and removed afterwards.
#   scripts/windows-test.sh
# The build lands in build-windows/ (see CMakePresets.json, preset
# "windows"); the programs there also run on Windows itself. Then the archive
# for Windows users (scripts/package-windows.sh) is unpacked into a folder
# with a Japanese name and run: wavegen.exe's outputs, and the window
# program driven from the keyboard in a real window, with a screenshot in
# build-windows/window-check/. Last, the installer made beside the archive
# installs for the user and for all users, the installed program runs from
# its shortcut, and the uninstaller leaves nothing (tests/windows/installer_check.sh,
# with a screenshot in build-windows/installer-check/).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
scripts/setup.sh --windows
started=$SECONDS

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/wave-wine.XXXXXX")
# Without wine's desktop integration, which would write launchers and
# menus into the Linux home folder, from the prefix's making on.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
xvfb=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

cmake --preset windows -DWAVE_WARNINGS_AS_ERRORS="${WAVE_WARNINGS_AS_ERRORS:-OFF}"
cmake --build --preset windows

# Wine draws every window on an X display, even those of Qt's offscreen
# platform (its event dispatcher makes windows of its own): one virtual
# server for the whole suite.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$WINEPREFIX.display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
  [[ -s $WINEPREFIX.display ]] && break
  sleep 0.1
done
export DISPLAY=:$(cat "$WINEPREFIX.display")
rm -f "$WINEPREFIX.display"

# One wine server for the whole run, started first: without it each test
# program would start and stop its own, and a program starting while the
# last one shuts down loses its connection.
"$wineserver" --persistent
# Making the prefix reports a failure for its 32-bit half, which needs the
# 32-bit wine that 64-bit programs do without, and notes on its own set-up;
# neither is the suite's output, and the prefix itself is checked.
"$wine" wineboot --init >/dev/null 2>&1 || true
test -d "$WINEPREFIX/drive_c/windows/system32"
# The fonts the tests draw with, in the prefix's font folder: DejaVu Sans and
# Noto Sans CJK JP (the first and the last family of the chart's list, as on
# Linux). Qt's offscreen platform reads that folder (QT_QPA_FONTDIR, set by
# the test preset); the windows platform sees it through wine.
fonts=$WINEPREFIX/drive_c/windows/Fonts
for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
  /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc; do
  ln -s "$font" "$fonts/"
done
ctest --preset windows

echo "== the archive for Windows users, unpacked and run"
made=$(scripts/package-windows.sh)
{
  read -r archive
  read -r installer
} <<<"$made"
cmake -E tar tvf "$archive"
# Unpacked into a folder with a Japanese name, run from another one.
unpacked=$WINEPREFIX/drive_c/波形ツール
mkdir "$unpacked"
cmake -E chdir "$unpacked" cmake -E tar xf "$archive"
folder=$unpacked/$(basename "$archive" .zip)
for text in "$folder"/{README.txt,COPYING.txt,THIRD-PARTY.txt,SOURCE.txt,setting.ini,about.txt} "$folder"/licenses/*/*; do
  if grep -qv $'\r$' "$text"; then
    echo "${text#"$folder/"} has lines that do not end in CR LF" >&2
    exit 1
  fi
done
echo "The texts of the archive: every line ends in CR LF"
version=$("$wine" "$folder/wavegen.exe" --version | tr -d '\r')
expected=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
if [[ $version != "$expected" ]]; then
  echo "wavegen.exe --version says '$version', not '$expected'" >&2
  exit 1
fi
# The archive's wavegen.exe as the build's was tried: files under Japanese
# names, CSV, WAV, spectrum, pictures (PNG and PDF, SVG refused) and what
# its help names.
cmake -DWAVEGEN="$folder/wavegen.exe" -DEMULATOR="$wine" -DWORK="$unpacked/作業" -DEOL=CRLF -DNULL_DEVICE=NUL \
  -DSPECTRA=ON -DPICTURES=ON -DSVG=OFF -P tests/cli/wavegen_files.cmake
echo "$(basename "$archive"): wavegen.exe $version runs as unpacked: CSV, WAV, spectrum, pictures, help"

echo "== the window program of the archive, in a real window"
check=$repo/build-windows/window-check
rm -rf "$check"
mkdir -p "$check"
# Held against the Linux CSV too, where the Linux build is there.
linux_wavegen=
[[ ! -x build/bin/wavegen ]] || linux_wavegen=$repo/build/bin/wavegen
WINDOW_PROGRAM=$folder/wave_generator.exe WINE=$wine LINUX_WAVEGEN=$linux_wavegen tests/windows/window_check.sh "$check"

echo "== the installer: for the user and for all users, the program from its shortcut, the uninstaller"
check=$repo/build-windows/installer-check
rm -rf "$check"
INSTALLER=$installer ARCHIVE_FOLDER=$folder VERSION=$version WINE=$wine tests/windows/installer_check.sh "$check"

echo "Windows suite passed in $((SECONDS - started)) s"
