# SPDX-License-Identifier: GPL-3.0-or-later

# wavegen as a user on any platform runs it: the arguments, file and folder
# names beyond ASCII, the platform's line ends, a failure's message and the
# local-time file name. Run by CTest in script mode:
#   cmake -DWAVEGEN=<program> [-DEMULATOR=<wine64>] -DWORK=<folder> -DEOL=CRLF|LF
#         -DNULL_DEVICE=/dev/null|NUL -DSPECTRA=ON|OFF -DPICTURES=ON|OFF -DSVG=ON|OFF
#         -P wavegen_files.cmake
# with TZ set, so that local time and UTC differ.
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# Runs wavegen in WORK with the given arguments; sets `status`, `output`
# and `errors` in the caller.
function(run_wavegen)
  execute_process(COMMAND ${EMULATOR} ${WAVEGEN} ${ARGN}
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${result}" PARENT_SCOPE)
  set(output "${out}" PARENT_SCOPE)
  set(errors "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/波形データ)
if(EOL STREQUAL "CRLF")
  set(eol "0d0a")
else()
  set(eol "0a")
endif()

# A CSV into 「波形データ」 under a Japanese name: every line ends as the
# platform's text files do, and the numbers are the expected ones.
run_wavegen(--use 1 --duration 0.0001 --graph-end 0.0001 --csv 波形データ/測定①.csv)
if(NOT status EQUAL 0)
  fail("wavegen failed (${status}): ${errors}")
endif()
set(csv ${WORK}/波形データ/測定①.csv)
if(NOT EXISTS ${csv})
  fail("no file 波形データ/測定①.csv")
endif()
file(READ ${csv} bytes HEX)
# The byte-order mark, "時間 (秒),重ね合わせ波形,正弦波_1", then the first
# two of 4 samples spread evenly over 0.1 ms.
string(HEX "時間 (秒),重ね合わせ波形,正弦波_1" heading)
string(HEX "0.0,0.0,0.0" row0)
string(HEX "3.3333333333333335e-05,0.02094241988335696,0.02094241988335696" row1)
if(NOT bytes MATCHES "^efbbbf${heading}${eol}${row0}${eol}${row1}${eol}")
  fail("unexpected start of the CSV: ${bytes}")
endif()
string(REGEX MATCHALL "0a" line_ends "${bytes}")
string(REGEX MATCHALL "${eol}" platform_ends "${bytes}")
list(LENGTH line_ends lines)
list(LENGTH platform_ends platform_lines)
if(NOT lines EQUAL 5 OR NOT platform_lines EQUAL 5)
  fail("expected 5 lines ending in ${EOL}: ${bytes}")
endif()

# The null device takes the CSV as it is and is left as it was. Run as
# root, a wavegen that took the machine's /dev/null for a file would replace
# it, so a null device of the test's own, made beside the work folder, stands
# in for it; a user who may not make one cannot replace the machine's either.
if(NULL_DEVICE STREQUAL "/dev/null")
  set(own_null ${WORK}-null)
  file(REMOVE ${own_null})
  execute_process(COMMAND mknod ${own_null} c 1 3 RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
  if(made EQUAL 0)
    set(NULL_DEVICE ${own_null})
  endif()
endif()
run_wavegen(--use 1 --duration 0.0001 --graph-end 0.0001 --csv ${NULL_DEVICE})
file(GLOB left RELATIVE ${WORK} ${WORK}/*)
if(NOT status EQUAL 0 OR NOT left STREQUAL "波形データ")
  fail("writing to ${NULL_DEVICE} failed (${status}): ${errors} ${left}")
endif()
if(DEFINED own_null AND made EQUAL 0)
  execute_process(COMMAND test -c ${own_null} RESULT_VARIABLE still_a_device)
  if(NOT still_a_device EQUAL 0)
    fail("${own_null} was replaced")
  endif()
endif()

# A folder that does not exist: the message names the file and the cause,
# as UTF-8 text.
run_wavegen(--use 1 --csv 無いフォルダ/結果.csv)
if(NOT status EQUAL 1 OR NOT errors MATCHES "^エラー: CSV出力中にエラーが発生しました: ファイル「結果.csv」を作成できません \\([^)]+\\)。")
  fail("unexpected failure (${status}): ${errors}")
endif()

# A path from the root with forward slashes, as Git Bash, MSYS2 and wine
# users type one (WORK's own, "/..." on Linux and under wine): the file's
# name, never an option of Windows' style. --csv, whose name may be left
# out, is where the option parser took it for one.
run_wavegen(--use 1 --duration 0.0001 --graph-end 0.0001 --csv ${WORK}/波形データ/slash.csv)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/波形データ/slash.csv)
  fail("--csv ${WORK}/波形データ/slash.csv wrote no such file (${status}): ${errors}")
endif()

# A wrong command line is said in Japanese as every message is, with the
# usage line after it, and nothing is written.
run_wavegen(--use 1 --csv ${WORK}/波形データ/bogus.csv --bogus)
if(NOT status EQUAL 2 OR EXISTS ${WORK}/波形データ/bogus.csv
   OR NOT errors MATCHES "^wavegen: オプション「--bogus」はありません。\n使い方: wavegen \\[--sampling-freq HZ\\] .* \\(詳しくは wavegen --help\\)\n$")
  fail("--bogus was not refused in Japanese with the usage line (${status}): ${errors}")
endif()

# A WAV file under a Japanese name, on every platform: the header with its
# exact sizes and four 16-bit samples of a 1 Hz sine at 4 Hz (0, +full
# scale, 0, -full scale: 1.0 is the largest sample, 32767, and -1.0 is
# -32768).
run_wavegen(--sampling-freq 4 --use 1 --frequency 1=1 --wav 波形データ/音①.wav --wav-format pcm16)
set(wav ${WORK}/波形データ/音①.wav)
if(NOT status EQUAL 0 OR NOT EXISTS ${wav})
  fail("no WAV file (${status}): ${errors}")
endif()
file(READ ${wav} bytes HEX)
if(NOT bytes MATCHES "^52494646(........)57415645666d7420100000000100010004000000080000000200100064617461(........)(.*)$")
  fail("unexpected WAV header: ${bytes}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL "2c000000" OR NOT CMAKE_MATCH_2 STREQUAL "08000000"
   OR NOT CMAKE_MATCH_3 STREQUAL "0000ff7f00000080")
  fail("unexpected WAV sizes or samples: ${bytes}")
endif()

# The spectrum of 8 samples 1/8 s apart, as CSV under a Japanese name: the
# byte-order mark, the heading and one line for each of 0 to 4 Hz, every one
# ending as the platform's text files' lines do. A build without spectra
# refuses the option as a wrong command line, says why, and lists it nowhere.
if(SPECTRA)
  run_wavegen(--sampling-freq 8 --time-axis rate --use 1 --frequency 1=2 --spectrum-csv 波形データ/スペクトル.csv)
  set(spectrum ${WORK}/波形データ/スペクトル.csv)
  if(NOT status EQUAL 0 OR NOT EXISTS ${spectrum})
    fail("no spectrum CSV (${status}): ${errors}")
  endif()
  file(READ ${spectrum} bytes HEX)
  string(HEX "周波数 (Hz),振幅" heading)
  string(HEX "0.0," zero)
  string(HEX "2.0," two)
  if(NOT bytes MATCHES "^efbbbf${heading}${eol}${zero}" OR NOT bytes MATCHES "${eol}${two}")
    fail("unexpected spectrum CSV: ${bytes}")
  endif()
  string(REGEX MATCHALL "0a" line_ends "${bytes}")
  string(REGEX MATCHALL "${eol}" platform_ends "${bytes}")
  list(LENGTH line_ends lines)
  list(LENGTH platform_ends platform_lines)
  if(NOT lines EQUAL 6 OR NOT platform_lines EQUAL 6)
    fail("expected 6 lines ending in ${EOL}: ${bytes}")
  endif()
else()
  run_wavegen(--use 1 --spectrum-csv スペクトル.csv)
  if(NOT status EQUAL 2 OR NOT errors MATCHES "^wavegen: この wavegen はスペクトルを計算できないため、--spectrum-csv は使えません。\n使い方: wavegen ")
    fail("a build without spectra took --spectrum-csv (${status}): ${errors}")
  endif()
  run_wavegen(--help)
  if(output MATCHES "--spectrum")
    fail("a build without spectra lists them: ${output}")
  endif()
endif()

# Pictures under Japanese names, in each format this build draws; a build
# without SVG refuses it as a wrong command line and says why, and its help
# names the formats it draws.
if(PICTURES)
  # Each format's suffix and the first bytes of its files, in hexadecimal.
  set(formats png=89504e47 pdf=25504446)
  if(SVG)
    list(APPEND formats svg=3c3f786d6c)
  endif()
  foreach(format IN LISTS formats)
    string(REPLACE "=" ";" format ${format})
    list(GET format 0 suffix)
    list(GET format 1 magic)
    foreach(option IN ITEMS --png --spectrum-png)
      string(REPLACE "--" "" kind ${option})
      set(picture ${WORK}/波形データ/図_${kind}.${suffix})
      if(option STREQUAL "--spectrum-png" AND NOT SPECTRA)
        continue()
      endif()
      run_wavegen(--use 1 ${option} ${picture})
      if(NOT status EQUAL 0 OR NOT EXISTS ${picture})
        fail("no picture from ${option} ${suffix} (${status}): ${errors}")
      endif()
      file(READ ${picture} bytes HEX LIMIT 5)
      if(NOT bytes MATCHES "^${magic}")
        fail("${option} ${suffix} did not write a ${suffix} file: ${bytes}")
      endif()
    endforeach()
  endforeach()
  run_wavegen(--help)
  if(SVG AND NOT output MATCHES "PATH ending in \.png, \.svg or \.pdf")
    fail("the help does not name the three formats: ${output}")
  endif()
  if(NOT SVG)
    if(NOT output MATCHES "PATH ending in \.png or \.pdf" OR output MATCHES "svg")
      fail("the help of a build without SVG does not name exactly PNG and PDF: ${output}")
    endif()
    run_wavegen(--use 1 --png 図.svg)
    if(NOT status EQUAL 2 OR NOT errors MATCHES "^wavegen: この wavegen は SVG の画像を描けません。--png には \\.png か \\.pdf のファイル名を指定してください。\n")
      fail("a build without SVG took --png 図.svg (${status}): ${errors}")
    endif()
  endif()
endif()

# Without a name, the file is named after the local time of the run.
string(TIMESTAMP before "%Y%m%d_%H%M%S")
run_wavegen(--use 1 --duration 0.0001 --graph-end 0.0001 --csv)
string(TIMESTAMP after "%Y%m%d_%H%M%S")
file(GLOB named RELATIVE ${WORK} ${WORK}/wave_data_*.csv)
if(NOT status EQUAL 0 OR NOT named MATCHES "^wave_data_([0-9_]+)\\.csv$")
  fail("no timestamped file (${status}): ${named} ${errors}")
endif()
set(stamp ${CMAKE_MATCH_1})
if(stamp STRLESS before OR stamp STRGREATER after)
  fail("file named ${named}, the local time was ${before} to ${after}")
endif()
file(REMOVE_RECURSE ${WORK})
