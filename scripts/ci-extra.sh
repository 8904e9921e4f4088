#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The slower suites, after scripts/test.sh: the house style, the whole
# project built and tested with a second compiler (clang), again with
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target run
# for a bounded time, and the Debian package installed and used (as root). Each build has a folder of its own beside build/ (see
# CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --extra

section() { printf '\n==== %s ====\n' "$*"; }
started=$SECONDS

section "format: every C++ file as .clang-format lays it out"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "all files formatted"

section "licence: every source file names its licence"
# Source files are known by their names, and scripts without a suffix by
# their first line. The AppStream metadata is the one file under another
# licence (CC0-1.0, as its metadata_license says); fuzz inputs are data.
unlabelled=()
while IFS= read -r -d '' file; do
  case $file in
    fuzz/corpus/* | fuzz/regressions/*) continue ;;
    *.metainfo.xml.in) licence=CC0-1.0 ;;
    *.cpp | *.h | *.in | *.cmake | CMakeLists.txt | */CMakeLists.txt | *.sh | *.py | *.supp | *.desktop | *.scd | *.h2m | *.bash | *.zsh | *.nsi)
      licence=GPL-3.0-or-later ;;
    *)
      [[ $(head -c 2 "$file") == '#!' ]] || continue
      licence=GPL-3.0-or-later ;;
  esac
  if ! head -n 5 "$file" | grep -q "SPDX-License-Identifier: $licence\b"; then
    unlabelled+=("$file (wants $licence)")
  fi
done < <(git ls-files -z)
if ((${#unlabelled[@]} != 0)); then
  echo "No 'SPDX-License-Identifier:' line in the first five lines of:" >&2
  printf '  %s\n' "${unlabelled[@]}" >&2
  exit 1
fi
echo "every source file names its licence"

section "clang: build with warnings as errors, whole suite"
cmake --preset clang
cmake --build --preset clang
ctest --preset clang

# Leaks inside system libraries, with no frame of ours, are listed with
# their reasons in tests/lsan.supp; nothing of ours is. The address-space
# limit test is left out: the sanitizer reserves terabytes of address space
# for its own bookkeeping.
section "clang with AddressSanitizer and UndefinedBehaviorSanitizer, whole suite"
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize

section "fuzzing"
scripts/fuzz.sh

section "Debian package: build, validate, install, drive the installed program, remove"
scripts/package-test.sh

section "extra suites passed in $((SECONDS - started)) s"
