# SPDX-License-Identifier: GPL-3.0-or-later

# The compiler of every Windows build: Debian's MinGW-w64 for 64-bit Windows,
# the variant with POSIX threads (std::thread and std::mutex need them).
# Both the program's cross build (mingw-w64-x86_64.cmake) and the libraries
# built for it (scripts/windows-toolkit.sh) use this file, so the two never
# mix compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(wave_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${wave_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${wave_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${wave_mingw}-windres)

# Libraries and headers come from the target's own folder (and the folders
# added to CMAKE_FIND_ROOT_PATH), never the build machine's; programs
# (pkg-config, Qt's host tools) from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${wave_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
