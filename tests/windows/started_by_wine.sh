#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program under wine: the command line is wine and the program
# with its arguments. On a busy machine wine now and then fails to start a
# program at all: it ends at once with a failure before the program has
# printed a thing, where every test program prints GoogleTest's lines first.
# Such a run is started once more, and said on standard error; a run that
# printed anything is the program's own answer, whatever its status.
set -u
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  "$@" >"$out" 2>"$err"
  status=$?
  if ((status == 0 || attempt == 2)) || [[ -s $out || -s $err ]]; then
    cat "$out"
    cat "$err" >&2
    exit "$status"
  fi
  echo "${2:-$1}: ended with status $status before printing anything; started again" >&2
done
