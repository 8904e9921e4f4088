#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, then runs each one for a bounded
# time (FUZZ_SECONDS, default 45) on a copy of its seed corpus. What the
# fuzzer adds to the corpus stays in a temporary folder and is deleted at the
# end. An input that fails is copied into fuzz/regressions/<target>/, where
# the test suite replays it from then on, and the script exits with status 1.
# The inputs already there are not seeds: one that still fails would stop the
# target at its first run, and the test suite checks them anyway.
# Arguments are passed on to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-45}
build="build-fuzz"  # the fuzz preset's folder
started=$SECONDS

# Longest input per target: enough for every shape the target reads, short
# enough that the time goes into variety rather than into length.
declare -A max_len=(
  [number_parse]=128
  [format_number]=64
  [compute_waves]=1024
  [ini_reader]=4096
  [about_text]=4096
)

# The libraries get the fuzzer's coverage instrumentation and the sanitizers
# too; only the fuzz programs link libFuzzer itself.
cmake --preset fuzz "$@"

# The configuration lists the programs it defines: a name and a file a line.
names=()
files=()
while read -r name file; do
  names+=("$name")
  files+=("$file")
done <"$build/fuzz/fuzz_programs.txt"
if ((${#names[@]} == 0)); then
  echo "No fuzz programs: the compiler does not offer libFuzzer." >&2
  exit 1
fi
for target in number_parse format_number compute_waves ini_reader about_text; do
  if [[ " ${names[*]} " != *" $target "* ]]; then
    echo "Skipped: fuzz_$target is not defined in this configuration."
  fi
done
cmake --build "$build" --parallel 2 --target "${names[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Undefined behaviour stops the run like a crash does, so that its input is kept.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
failed=()
for i in "${!names[@]}"; do
  name=${names[$i]}
  corpus=$work/$name/corpus
  artifacts=$work/$name/artifacts
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$name"/* "$corpus"/

  echo
  echo "== fuzz_$name: $seconds s"
  target_started=$SECONDS
  status=0
  # Temporary files of the target go into the work folder, so that even a
  # crashed run leaves none behind.
  TMPDIR=$work/$name "${files[$i]}" "$corpus" -max_total_time="$seconds" -max_len="${max_len[$name]:-4096}" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    >"$work/$name/log" 2>&1 || status=$?
  grep -E '^(stat::|Done )' "$work/$name/log" || true
  echo "time: $((SECONDS - target_started)) s"

  if ((status != 0)); then
    failed+=("$name")
    echo "FAILED (exit status $status). The end of libFuzzer's output:"
    tail -n 40 "$work/$name/log"
    for input in "$artifacts"/*; do
      [[ -f $input ]] || continue
      cp "$input" fuzz/regressions/"$name"/
      echo "Saved the failing input as fuzz/regressions/$name/$(basename "$input");" \
        "rename it after what it shows and keep it with the fix."
    done
  fi
done

echo
echo "Total time: $((SECONDS - started)) s"
if ((${#failed[@]} != 0)); then
  echo "Failures in: ${failed[*]}"
  exit 1
fi
echo "No failures."
