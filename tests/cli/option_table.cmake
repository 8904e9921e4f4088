# SPDX-License-Identifier: GPL-3.0-or-later
# The user's guide's table of wavegen's options against the options wavegen --help
# lists: every option of the help is in the table, every option of the table
# is in the help, so that neither drifts from the other.
#   cmake -DWAVEGEN=<wavegen> [-DEMULATOR=<runner>] -DGUIDE=<docs/user-guide.md> -DSPECTRA=ON|OFF
#         -P option_table.cmake
# A build without spectra leaves --spectrum-csv and --spectrum-png out of its
# help; the guide describes them all the same.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${EMULATOR} ${WAVEGEN} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wavegen --help failed (${status})")
endif()
string(REPLACE "\r" "" help "${help}")
# An option's line starts with two blanks and its spellings joined by a comma
# ("  -q,--quiet"); descriptions and examples are indented otherwise or start
# with another character.
string(REGEX MATCHALL "\n  -[-A-Za-z0-9,]+" entries "\n${help}")
set(help_options)
foreach(entry IN LISTS entries)
  string(STRIP "${entry}" entry)
  string(REPLACE "," ";" spellings "${entry}")
  list(APPEND help_options ${spellings})
endforeach()
list(LENGTH help_options count)
if(count LESS 10)
  message(FATAL_ERROR "wavegen --help lists ${count} options, fewer than it has:\n${help}")
endif()

# The table is the one headed "| Option | Meaning |"; it ends at the first line
# that is not a row. An option is named at the start of a code span in a
# row's first cell; the second cell's mentions of other options do not count.
file(READ ${GUIDE} guide)
string(FIND "${guide}" "\n| Option | Meaning |\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${GUIDE} has no table headed \"| Option | Meaning |\"")
endif()
string(SUBSTRING "${guide}" ${start} -1 table)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
# A "|" inside a cell is written "\|".
string(REPLACE "\\|" "" table "${table}")
string(REGEX MATCHALL "\n\\|[^|\n]*" first_cells "${table}")
set(guide_options)
foreach(cell IN LISTS first_cells)
  string(REGEX MATCHALL "`-[-A-Za-z0-9]+" spans "${cell}")
  foreach(span IN LISTS spans)
    string(SUBSTRING "${span}" 1 -1 option)
    list(APPEND guide_options ${option})
  endforeach()
endforeach()

set(faults)
foreach(option IN LISTS help_options)
  if(NOT option IN_LIST guide_options)
    string(APPEND faults "\n  ${option} is in wavegen --help but not in the user's guide's option table")
  endif()
endforeach()
foreach(option IN LISTS guide_options)
  if(NOT option IN_LIST help_options AND NOT (NOT SPECTRA AND option MATCHES "^--spectrum-"))
    string(APPEND faults "\n  ${option} is in the user's guide's option table but not in wavegen --help")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "The user's guide's option table and wavegen --help differ:${faults}")
endif()
message(STATUS "The user's guide's option table names every option of wavegen --help (${count} spellings), and no other")
