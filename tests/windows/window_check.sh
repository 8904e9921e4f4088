#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window program as a Windows user starts it, under wine on the X server
# of DISPLAY: from an empty working folder with a Japanese name, away from
# its own folder. Driven from the keyboard (tests/package/drive_installed.sh:
# the About window with F1, row 1 ticked and generated with Return, the CSV
# with Ctrl+S, the end with Ctrl+Q), it must
#  - show the About text of the about.txt beside it (its working folder has
#    none), so its data comes from its own folder;
#  - write the CSV into the working folder: the window's heading and time
#    column, every line ending in CR LF, the same bytes as wavegen.exe
#    beside it writes for the same values;
#  - end with exit status 0.
# The screen with the chart and the success box is kept as screenshot.png.
# With LINUX_WAVEGEN naming the Linux build's wavegen, the CSV is also held
# against the Linux CSV of the same values: the same heading and time column
# to the byte; the values that differ are counted, with how far apart they
# are (each platform's sine rounds its own way).
#   WINDOW_PROGRAM=<wave_generator.exe> WINE=<wine64> [LINUX_WAVEGEN=<wavegen>] window_check.sh <folder>
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
check=$1
program_folder=$(dirname "$WINDOW_PROGRAM")
work=$check/作業
mkdir -p "$work"
cat >"$check/start" <<START
#!/bin/sh
exec "$WINE" "$WINDOW_PROGRAM"
START
chmod +x "$check/start"

cd "$work"
started=$SECONDS
PROGRAM=$check/start timeout 180 "$repo/tests/package/drive_installed.sh"
echo "wave_generator.exe: started, driven and ended with exit status 0 in $((SECONDS - started)) s"
python3 "$repo/tests/package/xwd_to_png.py" exported.xwd "$check/screenshot.png" success.xwd
rm -f header.xwd exported.xwd success.xwd
echo "The screen after 波形生成 and CSV出力: $check/screenshot.png"

# The About window showed the about.txt beside the program.
if ! diff <(tr -d '\r' <"$program_folder/about.txt") <(tr -d '\r' <about.txt.copy) >/dev/null; then
  echo "The About window did not show the about.txt beside the program:" >&2
  cat about.txt.copy >&2
  exit 1
fi
rm about.txt.copy
echo "About window: the about.txt beside the program"

# One CSV in the working folder, with the window's heading and time column.
csv=(wave_data_*.csv)
if [[ ${#csv[@]} -ne 1 || ! -f ${csv[0]} ]]; then
  echo "Expected one wave_data_*.csv in the working folder, found: $(ls)" >&2
  exit 1
fi
if [[ $(head -n 2 "${csv[0]}") != $'\xef\xbb\xbf時間 (秒),重ね合わせ波形,正弦波_1\r\n0.0,0.0,0.0\r' ]]; then
  echo "Unexpected start of ${csv[0]}:" >&2
  head -n 3 "${csv[0]}" | od -c | head >&2
  exit 1
fi
if grep -qv $'\r$' "${csv[0]}"; then
  echo "${csv[0]} has lines that do not end in CR LF" >&2
  exit 1
fi
# (A relative name: wavegen.exe takes "/..." for a Windows-style option.)
"$WINE" "$program_folder/wavegen.exe" --use 1 --csv ../wavegen.csv
if ! cmp "${csv[0]}" "$check/wavegen.csv"; then
  echo "${csv[0]} differs from wavegen.exe's CSV of the same values" >&2
  exit 1
fi
echo "CSV出力: ${csv[0]} in the working folder, $(wc -l <"${csv[0]}") lines, the bytes wavegen.exe writes"

if [[ -n ${LINUX_WAVEGEN:-} ]]; then
  "$LINUX_WAVEGEN" --use 1 --csv "$check/linux.csv"
  python3 - "${csv[0]}" "$check/linux.csv" <<'COMPARE'
import sys
windows = open(sys.argv[1], "rb").read().split(b"\r\n")
linux = open(sys.argv[2], "rb").read().split(b"\n")
if len(windows) != len(linux) or windows[0] != linux[0]:
    sys.exit(f"the Windows CSV has {len(windows)} lines and the heading {windows[0]!r}, the Linux one {len(linux)} and {linux[0]!r}")
values = differing = 0
most_apart = 0.0
for number, (ours, theirs) in enumerate(zip(windows[1:], linux[1:]), start=2):
    ours, theirs = ours.split(b","), theirs.split(b",")
    if ours[0] != theirs[0]:
        sys.exit(f"line {number}: time {ours[0]!r} on Windows, {theirs[0]!r} on Linux")
    for a, b in zip(ours[1:], theirs[1:]):
        values += 1
        if a != b:
            differing += 1
            apart = abs(float(a) - float(b))
            # Two sines of one argument differ by their rounding, far below
            # anything a formula's fault would give.
            if apart > 1e-12:
                sys.exit(f"line {number}: {a!r} on Windows, {b!r} on Linux")
            most_apart = max(most_apart, apart)
print(f"Against the Linux CSV: heading and time column the same; {differing} of {values} values differ, "
      f"by at most {most_apart:.1e}")
COMPARE
fi
