#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The long check of the engine's sine: COUNT arguments (10^9 unless given)
# of every family the tests draw, each checked against MPFR, on THREADS
# threads (2 unless given); prints the counts, every wrong result and the
# arguments hardest to round, and fails if any result was wrong. About a
# quarter of an hour per 10^9 arguments on each of two cores.
#   scripts/sine-check.sh [COUNT] [THREADS] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target sine_long_check
exec build/bin/sine_long_check "${1:-1000000000}" "${2:-2}" "${3:-0}"
