#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything and runs the whole test suite.
# CI sets WAVE_WARNINGS_AS_ERRORS=ON; a user's build is not stopped by a
# warning of a newer compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default -DWAVE_WARNINGS_AS_ERRORS="${WAVE_WARNINGS_AS_ERRORS:-OFF}"
cmake --build --preset default
ctest --preset default
