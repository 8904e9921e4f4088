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
# against the Linux CSV of the same values, and wavegen.exe's CSV of every
# row against the Linux one: the same bytes apart from the line ends (the
# engine's sine is correctly rounded on every platform).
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
  "$WINE" "$program_folder/wavegen.exe" --use all --csv ../wavegen-all.csv
  "$LINUX_WAVEGEN" --use all --csv "$check/linux-all.csv"
  for pair in "${csv[0]} $check/linux.csv" "$check/wavegen-all.csv $check/linux-all.csv"; do
    read -r windows linux <<<"$pair"
    if ! cmp <(tr -d '\r' <"$windows") "$linux" >/dev/null; then
      echo "$windows differs from the Linux CSV $linux of the same values:" >&2
      diff <(tr -d '\r' <"$windows") "$linux" | head -5 >&2 || true
      exit 1
    fi
  done
  echo "Against the Linux CSVs: row 1 and every row, the same bytes apart from the line ends" \
    "($(wc -l <"$check/linux-all.csv") lines of $(head -n 1 "$check/linux-all.csv" | tr ',' '\n' | wc -l) columns)"
  # The spectrum too: every row at the start values (a fast count), and a
  # padded count with an offset, whose edge bins are corrected.
  spectra=("--use all" "--use 1,2 --offset 1=0.3 --frequency 2=1000.5 --sampling-freq 44101")
  lines=()
  for index in "${!spectra[@]}"; do
    # shellcheck disable=SC2086 # the form's words are separate options
    "$WINE" "$program_folder/wavegen.exe" ${spectra[$index]} --spectrum-csv "../wavegen-spectrum-$index.csv"
    # shellcheck disable=SC2086
    "$LINUX_WAVEGEN" ${spectra[$index]} --spectrum-csv "$check/linux-spectrum-$index.csv"
    windows=$check/wavegen-spectrum-$index.csv
    linux=$check/linux-spectrum-$index.csv
    if ! cmp <(tr -d '\r' <"$windows") "$linux" >/dev/null; then
      echo "$windows differs from the Linux spectrum CSV $linux of the same values" \
        "($(diff <(tr -d '\r' <"$windows") "$linux" | grep -c '^<') lines):" >&2
      diff <(tr -d '\r' <"$windows") "$linux" | head -5 >&2 || true
      exit 1
    fi
    lines+=("$(wc -l <"$linux")")
  done
  echo "Against the Linux spectrum CSVs: every row, and a padded count with an offset, the same bytes apart" \
    "from the line ends (${lines[0]} and ${lines[1]} lines)"
fi
