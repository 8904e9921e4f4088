# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS):
# strips the programs and the chart module as Debian strips its own
# packages' binaries. A plain strip keeps the compiler's notes (.comment,
# .note), which no one reads from an installed program.
file(GLOB_RECURSE wave_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS wave_staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # ELF
    continue()
  endif()
  # A shared object keeps the symbols it is loaded by.
  set(mode)
  if(file MATCHES "\\.so$")
    set(mode --strip-unneeded)
  endif()
  execute_process(COMMAND "${CPACK_WAVE_STRIP}" --remove-section=.comment --remove-section=.note ${mode} "${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Could not strip ${file}")
  endif()
endforeach()
