#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# wavegen under address-space limits from 100 MB up, for every output: each
# run ends with its output written (status 0) or with a message (status 1),
# never by a signal, and within a time-out (a run that hangs is killed and
# counts as failed). First every output at ten rows of ten seconds, so that
# the samples, the spectrum's transform and the drawing each take a good
# part of the limit; then every picture, in each format, at every limit
# from 100 MB to 400 MB in 7 MB steps, of a small job that reaches the
# drawing at each of them: the file, or the memory message.
# Usage: memory_limits.sh WAVEGEN
set -euo pipefail
wavegen=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_steps.sh"
use_private_font_cache "$work"
cd "$work"

# wavegen under `megabytes` in the folder `place`, its status in
# place/status and its standard error in place/err.
run_limited() {
  local place=$1 megabytes=$2 status=0
  shift 2
  (cd "$place" && timeout --signal=KILL 60 prlimit --as=$((megabytes * 1000000)) "$wavegen" "$@" >/dev/null 2>err) ||
    status=$?
  echo "$status" >"$place/status"
}

failures=0
runs=0
mkdir every
for output in "--csv o.csv" "--wav o.wav" "--png o.png" "--spectrum-csv s.csv" "--spectrum-png s.png" \
  "--png o.png --spectrum-png s.png"; do
  for megabytes in $(seq 100 25 400); do
    # shellcheck disable=SC2086 # the output's words are separate options
    run_limited every "$megabytes" --use all --duration 10 --graph-end 10 --quiet $output
    status=$(cat every/status)
    runs=$((runs + 1))
    case $status in
      0) ;;
      1)
        if ! grep -q -e '^エラー: ' -e '^wavegen: ' every/err; then
          echo "$output at $megabytes MB: status 1 without a message: $(head -c 300 every/err)"
          failures=$((failures + 1))
        fi
        ;;
      *)
        echo "$output at $megabytes MB: ended with status $status: $(head -c 300 every/err)"
        failures=$((failures + 1))
        ;;
    esac
    rm -f every/o.csv every/o.wav every/o.png every/s.csv every/s.png
  done
done
echo "$runs runs under address-space limits, $failures ended without a message"

# The pictures, two limits at a time. A picture is written whole or not at
# all, and where it is not, memory ran out and the message says so.
start=$SECONDS
drawn=0
refused=0
pictures=0
for picture in --png:p.png --png:p.pdf --png:p.svg --spectrum-png:s.png; do
  option=${picture%%:*}
  file=${picture#*:}
  mapfile -t limits < <(seq 100 7 400)
  for ((k = 0; k < ${#limits[@]}; k += 2)); do
    for megabytes in "${limits[@]:k:2}"; do
      rm -rf "at$megabytes" && mkdir "at$megabytes"
      run_limited "at$megabytes" "$megabytes" --use all --samples 400000 --graph-end 0.5 --quiet "$option" "$file" &
    done
    wait
    for megabytes in "${limits[@]:k:2}"; do
      place=at$megabytes
      status=$(cat "$place/status")
      pictures=$((pictures + 1))
      if ((status == 0)) && [[ -s $place/$file ]]; then
        drawn=$((drawn + 1))
      elif ((status == 1)) && [[ ! -e $place/$file ]] && grep -q '^エラー: .*メモリが不足しています。' "$place/err"; then
        refused=$((refused + 1))
      else
        echo "$option $file at $megabytes MB: status $status$([[ -s $place/$file ]] && echo ", with the file"): $(head -c 300 "$place/err")"
        failures=$((failures + 1))
      fi
    done
  done
done
echo "$pictures pictures under limits from 100 to 400 MB: $drawn drawn, $refused refused for memory," \
  "$((pictures - drawn - refused)) otherwise, in $((SECONDS - start)) s"
((failures == 0))
