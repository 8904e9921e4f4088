#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed program as a user meets it (run by CI, as root): builds the
# package, validates its launcher and metadata, checks it with lintian,
# installs it with apt, and starts the installed window program on a virtual
# X server from an empty folder that is not the build folder
# (tests/package/drive_installed.sh drives it from the keyboard), after
# checking its manual pages, icons and bash completion:
#  - the header must change with the installed setting.ini (its company is
#    set to one of the test's own, then back to the shipped one): the
#    program reads the installed data folder, whatever the working folder;
#  - the About window must show the installed about.txt;
#  - "CSV出力" must write into the working folder.
# Removes the package at the end, whatever happened.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
package=$(scripts/package.sh)

# Each check on a line of its own: under `set -e` a failure on the left of
# `&&` does not stop the script.
echo "== validators"
desktop-file-validate packaging/com.keldoran.Quillane.desktop
echo "desktop-file-validate: no errors"
appstreamcli validate --no-net --pedantic build-package/packaging/com.keldoran.Quillane.metainfo.xml
# Every tag down to the pedantic ones is shown; errors and warnings fail.
lintian --pedantic -I --tag-display-limit 0 "$package" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$package" >/dev/null 2>&1
echo "lintian: no errors, no warnings"

echo "== installed"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$package" >/dev/null 2>&1
data=/usr/share/quillane
work=$(mktemp -d)
shipped=$(mktemp -d)
cp "$data/setting.ini" "$data/about.txt" "$shipped/"
cleanup() {
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q quillane >/dev/null 2>&1 || true
  rm -rf "$work" "$shipped"
}
trap cleanup EXIT

echo "== manual pages, icons, shell completion"
# Both manual pages where man finds them; wavegen's names every option the
# installed wavegen's --help lists.
man -w wavegen wave_generator
manual=$(MANWIDTH=200 man -P cat wavegen)
options=$(wavegen --help | grep -oE '^ {1,4}(-[A-Za-z0-9],)?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+$')
for option in $options; do
  if ! grep -qF -- "$option" <<<"$manual"; then
    echo "man wavegen does not name $option" >&2
    exit 1
  fi
done
echo "man wavegen: names all $(wc -w <<<"$options") options of wavegen --help"
# The icon at every size menus, panels and launchers ask for, each a PNG of
# its size, and the scalable one.
for size in 16 22 24 32 48 64 128 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/com.keldoran.Quillane.png
  shown=$(python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
print("%dx%d" % struct.unpack(">II", data[16:24]))' "$icon")
  if [[ $shown != "${size}x${size}" ]]; then
    echo "$icon is $shown" >&2
    exit 1
  fi
done
test -s /usr/share/icons/hicolor/scalable/apps/com.keldoran.Quillane.svg
echo "icons: 16 to 256 px and scalable"
# bash completes wavegen's options and their values from the installed program.
completion() {
  local got
  got=$("$repo/tests/package/complete_wavegen.sh" "$1" | paste -sd ' ')
  if [[ $got != "$2" ]]; then
    echo "completing '$1' gave '$got', not '$2'" >&2
    exit 1
  fi
  echo "completing '$1': $got"
}
completion 'wavegen --wav-f' '--wav-format'
completion 'wavegen --wav-format p' 'pcm16 pcm24'
completion 'wavegen --use 1 --time-axis ' 'span rate'
test -s /usr/share/zsh/vendor-completions/_wavegen

run_installed() {
  rm -rf "${work:?}/$1"
  mkdir "$work/$1"
  cd "$work/$1"
  timeout 120 xvfb-run -a -s "-screen 0 1920x1080x24" "$repo/tests/package/drive_installed.sh"
  # The header: the window's top left, below the menu bar.
  python3 "$repo/tests/package/xwd_digest.py" header.xwd 0 22 900 75 >header.digest
  cd "$repo"
}

# A company and an About line of the test's own in the installed files.
sed -i 's/^company = .*/company = Installed KELDORAN/' "$data/setting.ini"
echo "Installed about.txt, read from $data" >>"$data/about.txt"
run_installed changed
cp "$shipped/setting.ini" "$shipped/about.txt" "$data/"
run_installed shipped

grep -q "Installed about.txt, read from $data" "$work/changed/about.txt.copy"
echo "About window: shows the installed about.txt"
if cmp -s "$work/changed/header.digest" "$work/shipped/header.digest"; then
  echo "The header did not change with the installed setting.ini" >&2
  exit 1
fi
echo "Header: follows the installed setting.ini"
ls "$work/shipped"/wave_data_*.csv >/dev/null
head -n 2 "$work/shipped"/wave_data_*.csv
echo "CSV export: written into the working folder $work/shipped"

echo "== relocated"
# The same files installed under another prefix find their data and the
# chart module relative to the program, not where the package puts them.
cmake --install build-package --prefix "$work/relocated" >/dev/null
echo "Relocated about.txt" >>"$work/relocated/share/quillane/about.txt"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
PROGRAM="$work/relocated/bin/wave_generator" timeout 120 xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$repo/tests/package/drive_installed.sh"
grep -q "Relocated about.txt" about.txt.copy
"$work/relocated/bin/wavegen" --use 1 --png chart.png
test -s chart.png
cd "$repo"
echo "Relocated install: data and chart module found beside the program"
