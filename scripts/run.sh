#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds both programs (the window and wavegen) and
# their manual pages (build/packaging/man/, for man -l) and starts the window
# program from the folder where the build put them beside setting.ini and
# about.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default
cmake --build --preset default --target wave_generator wavegen wave_manual_pages
cd build/bin
exec ./wave_generator
