#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times wavegen as scripts use it, after a build (build/bin/wavegen):
#  - what the flush costs: 10^6 samples of ten rows as CSV and the float32
#    WAV below, each written flushed and with --no-sync, in pairs;
#  - the whole process at the start values with every row, CSV to a file;
#  - 10^7 samples of ten rows built in memory (with the chart, as the window
#    does) and written as CSV;
#  - 10^8 samples of ten rows streamed as CSV to /dev/null and to a file,
#    with throughput and peak memory;
#  - the same as a one-channel WAV file: float32, pcm24, pcm24 dithered.
# SAMPLES overrides 10^8 for the streamed runs, WAVEGEN the program (an
# earlier build, to compare), PAIRS the count of flushed/--no-sync pairs (5),
# FLUSH_ONLY=1 stops after those pairs.
# The file goes into a temporary folder and is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
wavegen=${WAVEGEN:-$PWD/build/bin/wavegen}
samples=${SAMPLES:-100000000}
pairs=${PAIRS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The null device the streamed run writes to. Run as root, a wavegen that
# took the machine's /dev/null for a file would replace it: root gets a null
# device of its own in the work folder; anyone else cannot replace it.
null_device=/dev/null
if [[ $(id -u) -eq 0 ]]; then
  mknod "$work/null" c 1 3
  null_device=$work/null
fi

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }

# Ten rows at a tenth of full scale each, so that no integer sample clips
# in the WAV runs: the formats' own work, side by side.
tenth=()
for row in $(seq 10); do tenth+=(--amplitude "$row=0.1"); done

# Each pair runs the flushed write and the --no-sync one back to back, so
# that both meet the same load from whatever else the machine is doing; the
# ratio of each pair, then their median, which is what the flush costs. The
# disk is given everything written before each run, outside the time, so
# that no run pays for the one before.
seconds_of() {
  local start end
  sync
  start=$(now)
  "$wavegen" "$@" --quiet
  end=$(now)
  elapsed "$start" "$end"
}
flush_pairs() {
  local label=$1 file=$2 flushed quick
  shift 2
  echo "== $label, flushed and --no-sync ($pairs pairs)"
  for _ in $(seq "$pairs"); do
    flushed=$(seconds_of "$@")
    rm -f "$file"
    quick=$(seconds_of "$@" --no-sync)
    rm -f "$file"
    printf '%.3f s flushed, %.3f s --no-sync, ratio %.2f\n' "$flushed" "$quick" "$(echo "$flushed / $quick" | bc -l)"
  done | tee "$work/pairs"
  awk '{ print $NF }' "$work/pairs" | sort -n |
    awk '{ ratios[NR] = $1 } END { printf "median ratio %.2f (%.2f to %.2f)\n", ratios[int((NR + 1) / 2)], ratios[1], ratios[NR] }'
}
flush_pairs "10^6 samples, ten rows, CSV" flush.csv --sampling-freq 1000000 --use all --csv flush.csv
flush_pairs "$samples samples, ten rows, WAV float32" flush.wav --sampling-freq "$samples" --duration 1 --use all \
  "${tenth[@]}" --wav flush.wav --wav-format float32
[[ ${FLUSH_ONLY:-0} == 1 ]] && exit 0

echo "== start values, --use all --csv out.csv (10 runs)"
for i in $(seq 10); do
  start=$(now); "$wavegen" --use all --csv out.csv; end=$(now)
  printf '%.1f ms\n' "$(echo "($end - $start) * 1000" | bc -l)"
done | sort -n | awk '{ times[NR] = $1 } END { printf "median %.1f ms, fastest %.1f ms\n", times[int((NR + 1) / 2)], times[1] }'

run() {
  local label=$1; shift
  local start end seconds peak
  start=$(now)
  /usr/bin/time -f '%M' -o "$work/rss" "$wavegen" "$@" --quiet
  end=$(now)
  seconds=$(elapsed "$start" "$end")
  peak=$(($(cat "$work/rss") / 1024))
  echo "$label: $(printf '%.2f' "$seconds") s, peak $peak MB"
  echo "$seconds"
}

echo "== 10^7 samples, ten rows, in memory (chart and CSV)"
run "in memory" --sampling-freq 10000000 --use all --png chart.png --csv memory.csv | head -1
echo "CSV size: $(($(stat -c %s memory.csv) / 1000000)) MB"
rm -f memory.csv

echo "== $samples samples, ten rows, streamed"
bytes=0
for target in streamed.csv "$null_device"; do
  out=$(run "to $target" --sampling-freq "$samples" --use all --csv "$target")
  echo "$out" | head -1
  seconds=$(echo "$out" | tail -1)
  # The null device gets the same bytes as the file.
  if [[ -f $target ]]; then
    bytes=$(stat -c %s "$target")
    rm -f "$target"
  fi
  printf '  %.3g samples/s, %.0f MB at %.0f MB/s\n' "$(echo "$samples / $seconds" | bc -l)" \
    "$(echo "$bytes / 1000000" | bc -l)" "$(echo "$bytes / 1000000 / $seconds" | bc -l)"
done

for format in float32 pcm24 "pcm24 --dither tpdf"; do
  echo "== $samples samples, ten rows, WAV, one channel $format, streamed"
  # shellcheck disable=SC2086 # the format's words are separate options
  out=$(run "to sum.wav" --sampling-freq "$samples" --duration 1 --use all "${tenth[@]}" --wav sum.wav \
    --wav-format $format)
  echo "$out" | head -1
  seconds=$(echo "$out" | tail -1)
  printf '  %.3g samples/s, %.0f MB\n' "$(echo "$samples / $seconds" | bc -l)" \
    "$(echo "$(stat -c %s sum.wav) / 1000000" | bc -l)"
  rm -f sum.wav
done
