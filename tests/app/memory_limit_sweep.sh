#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's generations under address-space limits from FIRST to LAST
# megabytes in steps of STEP, two limits at a time: memory_limit_test's test
# of them, which starts as the window program starts. Every run passes, or
# skips where the program would not start for lack of memory (saying so);
# none ends by a signal or outlives its time-out.
# Usage: memory_limit_sweep.sh TEST_PROGRAM FIRST STEP LAST
set -euo pipefail
program=$1
first=$2
step=$3
last=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_steps.sh"
use_private_font_cache "$work"

# One run under `megabytes`; its status goes into a file of its own.
run() {
  local megabytes=$1 status=0
  timeout --signal=KILL 60 prlimit --as=$((megabytes * 1000000)) "$program" \
    --gtest_filter=MemoryLimit.GenerationsAreDrawnOrRefusedAndTheWindowGoesOn >"$work/$megabytes.out" 2>&1 ||
    status=$?
  echo "$status" >"$work/$megabytes.status"
}

mapfile -t limits < <(seq "$first" "$step" "$last")
for ((k = 0; k < ${#limits[@]}; k += 2)); do
  run "${limits[k]}" &
  if ((k + 1 < ${#limits[@]})); then run "${limits[k + 1]}" & fi
  wait
done

failures=0
skipped=0
for megabytes in "${limits[@]}"; do
  status=$(cat "$work/$megabytes.status")
  if ((status != 0)); then
    echo "at $megabytes MB: ended with status $status$( ((status > 128)) && echo " (signal $((status - 128)))"):"
    grep -v '^QStandardPaths' "$work/$megabytes.out" | tail -n 15
    failures=$((failures + 1))
  elif grep -q '^\[  SKIPPED \]' "$work/$megabytes.out"; then
    skipped=$((skipped + 1))
  fi
done
echo "${#limits[@]} runs of the window from $first to $last MB, $skipped where it does not start, $failures failed"
((failures == 0))
