# SPDX-License-Identifier: GPL-3.0-or-later
# The window program where it cannot open its window: without a display to
# connect to (as over SSH, or after scripts/run.sh on a machine without a
# screen), and under an address-space limit too small to draw it. Each time
# it says so on standard error in Japanese, with the reason after it (for
# the display, the toolkit's own words, its fatal message included), and
# ends with status 1: it used to abort without a word.
# Usage: cmake -DPROGRAM=<wave_generator> -DCASE=display|memory [-DPRLIMIT=<prlimit>] -DWORK=<folder>
#        -P window_start.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(expect_start_refused name headline)
  if(NOT status STREQUAL "1")
    message(FATAL_ERROR "${name}: ended with \"${status}\", not status 1; standard error:\n${err}")
  endif()
  string(FIND "${err}" "${headline}" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${name}: standard error does not start with \"${headline}\":\n${err}")
  endif()
endfunction()

if(CASE STREQUAL "display")
  execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "${PROGRAM}"
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
  expect_start_refused("without a display" "ウィンドウを開けません: could not connect to display")
  string(FIND "${err}" "no Qt platform plugin could be initialized" fatal_at)
  if(fatal_at EQUAL -1)
    message(FATAL_ERROR "without a display: the toolkit's fatal message is missing:\n${err}")
  endif()
else()
  execute_process(COMMAND "${PRLIMIT}" --as=150000000 env QT_QPA_PLATFORM=offscreen "${PROGRAM}"
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
  expect_start_refused("under 150 MB" "ウィンドウを開けません: メモリが不足しています。ウィンドウの表示には ")
endif()
file(REMOVE_RECURSE "${WORK}")
