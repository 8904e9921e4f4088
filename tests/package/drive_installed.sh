#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the installed window program from the keyboard on a virtual X
# server (started by xvfb-run), in the current folder:
#  - dumps the screen once the window is painted (header.xwd);
#  - opens the About window (F1) and copies its text (about.txt.copy);
#  - ticks row 1 and generates, then exports with Ctrl+S and dumps the
#    screen with the chart (exported.xwd) and the success box on it
#    (success.xwd);
#  - quits with Ctrl+Q.
# There is no window manager, so each window is given the keyboard by hand.
# Each step waits for the state it needs (a window shown, painted, focused
# or gone, the clipboard filled), with a time-out generous enough for a busy
# machine, never for a fixed time.
# PROGRAM names the program to start (default: wave_generator on the PATH).
set -euo pipefail
fail() {
  echo "drive_installed: $*" >&2
  exit 1
}
# wait_for
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_steps.sh"
look=$(mktemp)
trap 'rm -f "$look" "$look.new"' EXIT

visible() {
  xdotool search --onlyvisible "$@" 2>/dev/null
}
window_of() {
  local found=
  named() { found=$(visible --name "$1" | head -n 1) && [[ -n $found ]]; }
  if wait_for 60 named "$1"; then echo "$found"; fi
}
gone() {
  ! visible --name "$1" >/dev/null
}
focused() {
  [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]
}
focus() {
  xdotool windowfocus --sync "$1"
  wait_for 20 focused "$1" || fail "window $1 did not take the keyboard"
}
# Whether a window is painted: its picture holds more than one colour, and
# it is the picture of the last look (one being drawn changes between two).
painted() {
  xwd -id "$1" -silent >"$look.new" 2>/dev/null || return 1
  local changed=0
  cmp -s "$look.new" "$look" || changed=1
  mv "$look.new" "$look"
  ((changed == 0)) && python3 - "$look" <<'PY'
import struct
import sys

data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, bits_per_pixel, colours = fields[0], fields[11], fields[19]
pixels = data[header_size + 12 * colours:]
step = bits_per_pixel // 8
sys.exit(0 if len({pixels[at:at + step] for at in range(0, len(pixels), step)}) > 1 else 1)
PY
}
copied() {
  [[ -n $(xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null) ]]
}

"${PROGRAM:-wave_generator}" &
program=$!
main=$(window_of '重ね合わせ波生成ツール')
[[ -n $main ]] || fail "the program's window did not show"
focus "$main"
wait_for 60 painted "$main" || fail "the window was not painted"
xwd -root -silent >header.xwd

xdotool key F1
about=$(window_of 'アプリケーション情報')
[[ -n $about ]] || fail "the About window did not show"
focus "$about"
xdotool key ctrl+a ctrl+c
wait_for 20 copied || fail "nothing was copied from the About window"
xclip -o -selection clipboard -t UTF8_STRING >about.txt.copy
xdotool key Escape
wait_for 20 gone 'アプリケーション情報' || fail "the About window did not close"

# From the first field: four more fields and the button, then row 1's box;
# Return in row 1's amplitude generates. The keys reach the window in
# order, and Ctrl+S is read once the generation that Return starts is done.
focus "$main"
xdotool key Tab Tab Tab Tab Tab space Tab Return ctrl+s
success=$(window_of '^成功$')
[[ -n $success ]] || fail "no success box after CSV出力"
wait_for 60 painted "$main" || fail "the window with the chart was not painted"
wait_for 60 painted "$success" || fail "the success box was not painted"
xwd -root -silent >exported.xwd
xwd -id "$success" -silent >success.xwd
focus "$success"
xdotool key Return
wait_for 20 gone '^成功$' || fail "the success box did not close"
focus "$main"
xdotool key ctrl+q
wait "$program"
