#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the window program COUNT times (200 unless given), each on a
# virtual X server of its own (xvfb-run) in an empty folder with the shipped
# setting.ini and about.txt; waits until its window is mapped, closes it
# (Ctrl+Q and the window system's close request, WM_DELETE_WINDOW, in turn)
# and collects each start's exit status and standard error. Prints the
# counts and every start that did not end with status 0 and nothing said;
# fails if there was one. PROGRAM is the sanitizer build's window program
# unless given (built when missing); its reports end up in standard error.
# A few seconds a start under the sanitizers (200 starts: 15 to 45 minutes).
#   scripts/window-starts.sh [COUNT] [PROGRAM]
set -euo pipefail
self=$(realpath "$0")

# One start, run inside xvfb-run: the program, its window, the close, the status.
one_start() {
  local how=$1 folder=$2 program=$3
  cd "$folder"
  "$program" 2>stderr.txt &
  local pid=$! window
  window=$(timeout 180 xdotool search --sync --onlyvisible --name '重ね合わせ波生成ツール' 2>/dev/null | head -n 1)
  if [[ -z $window ]]; then
    echo "no window"
  elif [[ $how == keys ]]; then
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key ctrl+q
  else
    # What a window manager sends when its close button is pressed;
    # xdotool has no command for it.
    python3 - "$window" <<'PYTHON'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]
display = x11.XOpenDisplay(None)
event = Event()
event.message.type = 33  # ClientMessage
event.message.window = int(sys.argv[1])
event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.message.format = 32
event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x11.XSendEvent(display, event.message.window, 0, 0, ctypes.byref(event))
x11.XFlush(display)
PYTHON
  fi
  # The program is done when it has ended; one still there is stopped with
  # an abort, so that its stack is reported.
  if ! timeout 120 tail --pid="$pid" -f /dev/null; then
    echo "still running after the close"
    kill -ABRT "$pid"
  fi
  local status=0
  wait "$pid" || status=$?
  echo "status $status"
}
# Called back by itself on each virtual X server.
if [[ ${1:-} == --one-start ]]; then
  shift
  one_start "$@"
  exit
fi

cd "$(dirname "$self")/.."
count=${1:-200}
program=${2:-build-asan/bin/wave_generator}
if [[ ! -x $program && $# -lt 2 ]]; then
  cmake --preset sanitize >/dev/null
  cmake --build build-asan --target wave_generator -j2
fi
program=$(realpath "$program")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
unset QT_QPA_PLATFORM

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT


for ((i = 1; i <= count; ++i)); do
  how=keys
  ((i % 2 == 0)) && how=close
  folder=$(mktemp -d -p "$results")
  cp resources/setting.ini resources/about.txt "$folder/"
  outcome=$(timeout 600 xvfb-run -a -s "-screen 0 1920x1080x24" "$self" --one-start "$how" "$folder" "$program" 2>&1 |
    grep -v XGetInputFocus | tr '\n' ' ' || true)
  said=$(head -c 2000 "$folder/stderr.txt" 2>/dev/null || true)
  verdict=FAIL
  [[ $outcome == "status 0 " && -z $said ]] && verdict=ok
  echo "$verdict start $i ($how): ${outcome:-no status}${said:+ stderr: $said}" | tee -a "$results/all.txt"
  rm -rf "$folder"
done

echo
echo "$(grep -c '^ok' "$results/all.txt" || true) of $count starts ended with status 0 and said nothing"
if grep '^FAIL' "$results/all.txt"; then
  exit 1
fi
