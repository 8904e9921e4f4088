#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the installed window program from the keyboard on a virtual X
# server (started by xvfb-run), in the current folder:
#  - dumps the screen once the window is up (header.xwd);
#  - opens the About window (F1) and copies its text (about.txt.copy);
#  - ticks row 1 and generates, then exports with Ctrl+S and dumps the
#    screen with the chart (exported.xwd) and the success box on it
#    (success.xwd);
#  - quits with Ctrl+Q.
# There is no window manager, so each window is given the keyboard by hand.
# PROGRAM names the program to start (default: wave_generator on the PATH).
set -euo pipefail
"${PROGRAM:-wave_generator}" &
program=$!
main=$(xdotool search --sync --onlyvisible --name '重ね合わせ波生成ツール' | head -n 1)
focus() { xdotool windowfocus --sync "$1"; sleep 0.3; }

focus "$main"
sleep 1
xwd -root -silent >header.xwd

xdotool key F1
about=$(xdotool search --sync --onlyvisible --name 'アプリケーション情報' | head -n 1)
focus "$about"
xdotool key ctrl+a ctrl+c
sleep 0.5
xclip -o -selection clipboard -t UTF8_STRING >about.txt.copy
xdotool key Escape
sleep 0.5

# From the first field: four more fields and the button, then row 1's box;
# Return in row 1's amplitude generates.
focus "$main"
xdotool key Tab Tab Tab Tab Tab space Tab Return
sleep 1
focus "$main"
xdotool key ctrl+s
success=$(xdotool search --sync --onlyvisible --name '^成功$' | head -n 1)
sleep 1
xwd -root -silent >exported.xwd
xwd -id "$success" -silent >success.xwd
xdotool key Return  # the success box
sleep 0.5
focus "$main"
xdotool key ctrl+q
wait "$program"
