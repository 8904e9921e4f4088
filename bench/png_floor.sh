#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times wavegen's chart picture against its floor, after a build
# (build/bin/wavegen and build/bin/png_floor): `wavegen --use all --png` at
# the start values, and png_floor, a bare Qt Gui program drawing the same
# 44,100 points and a title into a PNG of the same size, its line
# antialiased as the chart's is and, the cheaper floor, aliased. Each run
# takes the three back to back, so that all meet the same load from
# whatever else the machine is doing; the processor time (user + system,
# every thread) of each, then the medians, the spread and the median of the
# runs' ratios. RUNS overrides the count of runs (10), WAVEGEN the program
# (an earlier build, to compare). The pictures go into a temporary folder,
# removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
wavegen=${WAVEGEN:-$PWD/build/bin/wavegen}
floor=${FLOOR:-$PWD/build/bin/png_floor}
runs=${RUNS:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The processor time of one run of a program, in milliseconds, from the
# kernel's account of the child (getrusage), finer than time(1) prints it.
# The toolkit's notes go to a file of the work folder.
cpu_ms() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys
def children():
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime
# What the interpreter's own start ran is not the program's.
before = children()
with open("notes", "ab") as notes:
    subprocess.run(sys.argv[1:], check=True, stdout=notes, stderr=notes)
print(f"{(children() - before) * 1000:.1f}")
PY
}

echo "== wavegen --use all --png and the floor, processor time ($runs runs)"
for _ in $(seq "$runs"); do
  chart=$(cpu_ms "$wavegen" --use all --png chart.png)
  bare=$(cpu_ms "$floor" floor.png)
  aliased=$(cpu_ms "$floor" --aliased aliased.png)
  printf '%.1f ms wavegen, %.1f ms floor, %.1f ms aliased floor, ratios %.2f %.2f\n' "$chart" "$bare" "$aliased" \
    "$(echo "$chart / $bare" | bc -l)" "$(echo "$chart / $aliased" | bc -l)"
done | tee runs
summary() {
  sort -n | awk -v what="$1" -v unit="$2" '{ v[NR] = $1 }
    END { printf "%s: median %.*f%s (%.*f to %.*f)\n", what, (unit == "" ? 2 : 1), v[int((NR + 1) / 2)], unit,
          (unit == "" ? 2 : 1), v[1], (unit == "" ? 2 : 1), v[NR] }'
}
awk '{ print $1 }' runs | summary "wavegen --png" " ms"
awk '{ print $4 }' runs | summary "floor" " ms"
awk '{ print $7 }' runs | summary "aliased floor" " ms"
awk '{ print $(NF - 1) }' runs | summary "ratio to the floor" ""
awk '{ print $NF }' runs | summary "ratio to the aliased floor" ""
