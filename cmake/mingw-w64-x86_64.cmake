# SPDX-License-Identifier: GPL-3.0-or-later

# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler, the
# variant with POSIX threads (std::thread and std::mutex need them).
#   cmake --preset windows
# The programs are linked statically, so they run without MinGW's DLLs beside
# them; tests run through wine64 where it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(wave_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${wave_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${wave_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${wave_mingw}-windres)

# Libraries and headers come from the target's own folder, never the build
# machine's; programs (pkg-config, for one) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${wave_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config likewise looks only at the target's libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# This compiler's optimiser sees strings inside a std::optional as possibly
# uninitialised where they cannot be (the INI reader's open line); the
# native builds keep the warning, so nothing goes unchecked.
set(CMAKE_CXX_FLAGS_INIT "-Wno-maybe-uninitialized")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

find_program(WAVE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(WAVE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WAVE_WINE})
endif()
