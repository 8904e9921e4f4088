#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Where the window program's start goes: the Linux build and the Windows
# build under wine, on one virtual X server, each started RUNS times (5) and
# closed again. For each start, the seconds from the start to each step the
# program says (app/startup_trace.h: main entered, toolkit made, texts and
# fonts, window made, shown, first paint) and to the window on the screen
# as the X server maps it; then the median of each column. The first wine
# start in the fresh prefix is shown apart, as the first start after an
# install is.
#   scripts/startup-times.sh [linux program] [windows program]
# By default build/bin/wave_generator and the archive's wave_generator.exe
# (scripts/package-windows.sh), unpacked into a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
linux=${1:-build/bin/wave_generator}
windows=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/wave-start.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir "$WINEPREFIX"
xvfb=
cleanup() {
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [[ -z $windows ]]; then
  archive=$(scripts/package-windows.sh | head -n 1)
  cmake -E chdir "$work" cmake -E tar xf "$archive"
  windows=$work/$(basename "$archive" .zip)/wave_generator.exe
fi

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
export DISPLAY=:$(cat "$work/display")
/usr/lib/wine/wineserver64 --persistent
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc; do
  ln -s "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done

steps=(main toolkit fonts window shown painted)
# One start: the program's steps and the moment its window is mapped, as a
# line of seconds in the order of `steps`, then "mapped".
start_once() {
  local folder=$1
  shift
  local trace=$work/trace
  local started
  started=$(date +%s.%N)
  (cd "$folder" && WAVE_STARTUP_TRACE=$started exec "$@" 2>"$trace" >/dev/null) &
  local pid=$!
  # Asked every 20 ms: xdotool's own waiting looks only twice a second.
  until xdotool search --onlyvisible --name '^重ね合わせ波生成ツール$' >/dev/null 2>&1; do sleep 0.02; done
  local mapped
  mapped=$(date +%s.%N)
  # The trace's last step is written once the event loop has painted.
  for _ in $(seq 600); do
    grep -q '^start: painted ' "$trace" 2>/dev/null && break
    sleep 0.05
  done
  local line=()
  for step in "${steps[@]}"; do
    line+=("$(sed -n "s/^start: $step //p" "$trace" | tr -d '\r')")
  done
  line+=("$(echo "$mapped - $started" | bc)")
  echo "${line[*]}"
  kill "$pid" 2>/dev/null || true
  [[ $1 != */wine64 ]] || /usr/lib/wine/wine64 taskkill /f /im wave_generator.exe >/dev/null 2>&1 || true
  wait "$pid" 2>/dev/null || true
  # The window is gone before the next start looks for one.
  while xdotool search --onlyvisible --name '^重ね合わせ波生成ツール$' >/dev/null 2>&1; do sleep 0.05; done
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

report() {
  local label=$1 file=$2
  local columns=("${steps[@]}" mapped)
  local out=("$label")
  for i in "${!columns[@]}"; do
    out+=("${columns[$i]}=$(awk -v c=$((i + 1)) '{ print $c }' "$file" | median)")
  done
  echo "${out[*]}"
}

: >"$work/linux"
for _ in $(seq "$runs"); do start_once "$(dirname "$linux")" "$(realpath "$linux")" >>"$work/linux"; done
first=$(start_once "$(dirname "$windows")" /usr/lib/wine/wine64 "$(realpath "$windows")")
: >"$work/windows"
for _ in $(seq "$runs"); do start_once "$(dirname "$windows")" /usr/lib/wine/wine64 "$(realpath "$windows")" >>"$work/windows"; done

echo "seconds from the start (median of $runs):"
report "Linux  $(du -h "$linux" | cut -f1) " "$work/linux"
report "wine   $(du -h "$windows" | cut -f1) " "$work/windows"
echo "wine, first start in a fresh prefix: $first (${steps[*]} mapped)"
