#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# wavegen under address-space limits from 100 MB up, for every output: each
# run ends with its output written (status 0) or with a message (status 1),
# never by a signal. Ten rows of ten seconds, so that the samples, the
# spectrum's transform and the drawing each take a good part of the limit.
# Usage: memory_limits.sh WAVEGEN
set -euo pipefail
wavegen=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The font configuration's caches go to a folder of the test's own: a scan
# of the fonts cut short by the limit must never leave an empty cache in
# the machine's (root writes /var/cache/fontconfig), which would hide the
# fonts from every program after it.
mkdir fontconfig
cat >fonts.conf <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$work/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
CONF
export FONTCONFIG_FILE=$work/fonts.conf

failures=0
runs=0
for output in "--csv o.csv" "--wav o.wav" "--png o.png" "--spectrum-csv s.csv" "--spectrum-png s.png" \
  "--png o.png --spectrum-png s.png"; do
  for megabytes in $(seq 100 25 400); do
    status=0
    # shellcheck disable=SC2086 # the output's words are separate options
    prlimit --as=$((megabytes * 1000000)) "$wavegen" --use all --duration 10 --graph-end 10 --quiet $output \
      >/dev/null 2>err || status=$?
    runs=$((runs + 1))
    case $status in
      0) ;;
      1)
        if ! grep -q -e '^エラー: ' -e '^wavegen: ' err; then
          echo "$output at $megabytes MB: status 1 without a message: $(head -c 300 err)"
          failures=$((failures + 1))
        fi
        ;;
      *)
        echo "$output at $megabytes MB: ended with status $status: $(head -c 300 err)"
        failures=$((failures + 1))
        ;;
    esac
    rm -f o.csv o.wav o.png s.csv s.png
  done
done
echo "$runs runs under address-space limits, $failures ended without a message"
((failures == 0))
