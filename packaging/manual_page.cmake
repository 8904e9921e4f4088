# SPDX-License-Identifier: GPL-3.0-or-later
# Makes one gzipped manual page, run by the build in script mode:
#   cmake -DTOOL=help2man -DHELP2MAN=<help2man> -DPROGRAM=<wavegen> -DINCLUDE=<h2m>
#         -DOUTPUT=<page.1.gz> -P manual_page.cmake
#   cmake -DTOOL=scdoc -DSCDOC=<scdoc> -DSOURCE=<page.scd> -DOUTPUT=<page.1.gz> -P manual_page.cmake
# help2man reads the program's own --help, so every option it has is in the
# page; the include file adds what --help does not say.
cmake_minimum_required(VERSION 3.25)

get_filename_component(page ${OUTPUT} NAME_WLE)  # wavegen.1
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(roff ${folder}/${page})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    list(GET ARGN 0 tool)
    message(FATAL_ERROR "${tool} failed (${status}): ${errors}")
  endif()
endfunction()

if(TOOL STREQUAL "help2man")
  # help2man joins the lines of a paragraph, which runs the examples of
  # --help together; they are set here as the program prints them.
  execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
  endif()
  set(includes --include ${INCLUDE})
  string(FIND "${help}" "\nExamples:\n" start)
  if(NOT start EQUAL -1)
    math(EXPR start "${start} + 11")
    string(SUBSTRING "${help}" ${start} -1 examples)
    string(REGEX REPLACE "\n+$" "" examples "${examples}")
    # roff: a backslash is \e, a minus sign \-, and a line may not start
    # with a control character.
    string(REPLACE "\\" "\\e" examples "${examples}")
    string(REPLACE "-" "\\-" examples "${examples}")
    # (Each line is matched by the newline before it: CMake's ^ would match
    # again after every replacement.)
    string(PREPEND examples "\n")
    string(REPLACE "\n  " "\n" examples "${examples}")
    string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" examples "${examples}")
    file(WRITE ${folder}/${page}.examples.h2m "[=EXAMPLES]\n.nf${examples}\n.fi\n")
    list(APPEND includes --include ${folder}/${page}.examples.h2m)
  endif()
  run(${HELP2MAN} --no-info --section 1 ${includes} --output ${roff} ${PROGRAM})
elseif(TOOL STREQUAL "scdoc")
  execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${roff} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scdoc failed on ${SOURCE} (${status}): ${errors}")
  endif()
else()
  message(FATAL_ERROR "TOOL must be help2man or scdoc")
endif()
# As Debian installs manual pages: compressed, without a time stamp.
run(gzip -9nf ${roff})
