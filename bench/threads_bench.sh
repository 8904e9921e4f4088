#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What more threads give, after a build (build/bin): on 1, 2 and the
# machine's count of threads,
#  - generation in memory of 10^7 samples of ten rows (engine_bench);
#  - the CSV text of 10^6 samples of ten rows made in memory (engine_bench);
#  - 10^8 samples of ten rows streamed as CSV by wavegen to a null device
#    (SAMPLES overrides the count).
# Each figure is the median of REPEATS runs (default 3), the thread counts
# taking turns, so that a machine whose speed drifts (a virtual machine
# sharing its host) weighs on every count alike. Prints a table of
# throughput and speed-up over one thread.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/bin
samples=${SAMPLES:-100000000}
repeats=${REPEATS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# As root a null device of the run's own, so that no output can ever reach
# the machine's /dev/null.
null_device=/dev/null
if [[ $(id -u) -eq 0 ]]; then
  mknod "$work/null" c 1 3
  null_device=$work/null
fi
machine=$(nproc)
counts=(1 2)
((machine > 2)) && counts+=("$machine")

"$bin/engine_bench" --benchmark_filter='generate_waves_threads/ten_million|csv_in_memory' \
  --benchmark_repetitions="$repeats" --benchmark_enable_random_interleaving=true \
  --benchmark_format=json --benchmark_out="$work/engine.json" >/dev/null

for ((run = 0; run < repeats; ++run)); do
  for threads in "${counts[@]}"; do
    start=$(date +%s.%N)
    "$bin/wavegen" --sampling-freq "$samples" --use all --csv "$null_device" --threads "$threads" --quiet
    end=$(date +%s.%N)
    echo "$threads $(echo "$end - $start" | bc -l)" >>"$work/streamed.txt"
  done
done

python3 - "$work/engine.json" "$work/streamed.txt" "$samples" <<'PY'
import json, statistics, sys
engine = json.load(open(sys.argv[1]))["benchmarks"]
runs = {}
for b in engine:
    if b.get("run_type") != "iteration":
        continue
    name, threads = b["name"].split("/threads:")
    threads = int(threads.split("/")[0])
    job = ("generation, 10^7 x 10 rows, in memory" if name.startswith("generate_waves_threads")
           else "CSV text, 10^6 x 10 rows, in memory")
    # items_per_second counts the main thread's CPU time; the jobs are
    # measured by the wall clock.
    rate = b["items_per_second"] * b["cpu_time"] / b["real_time"]
    runs.setdefault(job, {}).setdefault(threads, []).append(rate)
samples = float(sys.argv[3])
for line in open(sys.argv[2]):
    threads, seconds = line.split()
    job = "CSV, %.0e x 10 rows, streamed to a null device" % samples
    runs.setdefault(job, {}).setdefault(int(threads), []).append(samples / float(seconds))
rows = {job: {threads: statistics.median(rates) for threads, rates in by_threads.items()}
        for job, by_threads in runs.items()}
print("| job | threads | samples/s | speed-up |")
print("|---|---|---|---|")
for job, by_threads in rows.items():
    one = by_threads.get(1)
    for threads in sorted(by_threads):
        rate = by_threads[threads]
        print("| %s | %d | %.3g | %.2fx |" % (job, threads, rate, rate / one if one else float("nan")))
PY
