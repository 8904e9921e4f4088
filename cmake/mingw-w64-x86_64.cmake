# SPDX-License-Identifier: GPL-3.0-or-later

# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler.
#   cmake --preset windows
# The programs are linked statically, so they run without MinGW's DLLs beside
# them; tests run through wine64 where it is installed.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-compiler.cmake)

# The libraries built for Windows from Debian's sources (Qt, QCustomPlot,
# FFTW; scripts/windows-toolkit.sh): their folders as a list, given as
# WAVE_WINDOWS_TOOLKIT or else asked of the script, which names them only
# once they are built. The toolchain file is read again for every test
# compile, where only the environment carries the answer over.
if(NOT DEFINED WAVE_WINDOWS_TOOLKIT AND DEFINED ENV{WAVE_WINDOWS_TOOLKIT})
  set(WAVE_WINDOWS_TOOLKIT "$ENV{WAVE_WINDOWS_TOOLKIT}")
endif()
if(NOT DEFINED WAVE_WINDOWS_TOOLKIT)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-toolkit.sh --check
                  OUTPUT_VARIABLE wave_toolkit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE wave_toolkit_status
                  ERROR_QUIET)
  if(wave_toolkit_status EQUAL 0)
    set(WAVE_WINDOWS_TOOLKIT "${wave_toolkit}" CACHE STRING "Folders of the libraries built for Windows")
  else()
    set(WAVE_WINDOWS_TOOLKIT "")
  endif()
endif()
set(ENV{WAVE_WINDOWS_TOOLKIT} "${WAVE_WINDOWS_TOOLKIT}")
list(APPEND CMAKE_FIND_ROOT_PATH ${WAVE_WINDOWS_TOOLKIT})

# pkg-config likewise looks only at the target's libraries.
set(wave_pkg_config_dirs ${CMAKE_FIND_ROOT_PATH})
list(TRANSFORM wave_pkg_config_dirs APPEND /lib/pkgconfig)
string(REPLACE ";" ":" wave_pkg_config_dirs "${wave_pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${wave_pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
# pkg-config gives the paths as the .pc files hold them, already absolute.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# This compiler's optimiser sees strings inside a std::optional as possibly
# uninitialised where they cannot be (the INI reader's open line); the
# native builds keep the warning, so nothing goes unchecked.
set(CMAKE_CXX_FLAGS_INIT "-Wno-maybe-uninitialized")

# Programs and modules (wavegen's chart module) alike hold the compiler's
# runtime and winpthreads, so nothing but Windows' own DLLs is needed.
# Sections lie on page boundaries in the file as they do in memory, so a
# loader can map the image as it is instead of reading it whole: wine then
# reaches `main` about a quarter sooner (scripts/startup-times.sh).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--file-alignment=4096")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--file-alignment=4096")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--file-alignment=4096")

find_program(WAVE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(WAVE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WAVE_WINE})
endif()
