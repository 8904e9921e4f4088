#!/usr/bin/env bash
# The slower suites, after scripts/test.sh: the whole project built and
# tested with a second compiler (clang), again with AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target run for a bounded time.
# Each build has a folder of its own beside build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --extra

section() { printf '\n==== %s ====\n' "$*"; }
started=$SECONDS

section "clang: build with warnings as errors, whole suite"
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release \
  -DWAVE_BUILD_BENCH=OFF -DWAVE_WARNINGS_AS_ERRORS=ON
cmake --build build-clang --parallel 2
ctest --test-dir build-clang --output-on-failure --parallel 2

section "clang with AddressSanitizer and UndefinedBehaviorSanitizer, whole suite"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWAVE_BUILD_BENCH=OFF -DWAVE_WARNINGS_AS_ERRORS=ON \
  "-DCMAKE_CXX_FLAGS=$sanitize" "-DCMAKE_EXE_LINKER_FLAGS=$sanitize"
# Leaks inside system libraries, with no frame of ours, are listed with
# their reasons in the suppression file; nothing of ours is. Set before the
# build, which runs the test programs to list their tests.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake --build build-asan --parallel 2
# The address-space limit test cannot run here: the sanitizer reserves
# terabytes of address space for its own bookkeeping.
ctest --test-dir build-asan --output-on-failure --parallel 2 -LE memory_limit
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

section "fuzzing"
scripts/fuzz.sh

section "extra suites passed in $((SECONDS - started)) s"
