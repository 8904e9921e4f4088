#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The libraries the Windows build of the window needs, cross-built once per
# machine from Debian's own source packages: Qt base (static), QCustomPlot
# (static) and FFTW 3 (static, double precision), each at the version the
# Linux build uses, with the MinGW-w64 compiler of cmake/mingw-w64-compiler.cmake.
#   scripts/windows-toolkit.sh            builds what is missing, then prints
#                                         the toolkit's folders (a CMake list)
#   scripts/windows-toolkit.sh --check    prints them only if all are built,
#                                         else exits with 1 and builds nothing
# Each library lands in a folder of its own under the cache
# (WAVE_WINDOWS_TOOLKIT_CACHE, by default ~/.cache/quillane/windows-toolkit),
# named after its source package, its version and a digest of everything
# that shapes the build (compiler, flags, recipe), so a new version or
# flag builds anew beside the old one and nothing stale is ever used. A
# folder is complete only once its stamp file is written; an interrupted
# build starts that library again. Progress goes to standard error.
#
# Needs the packages of scripts/setup.sh --windows and a deb-src line for
# the Debian release (setup.sh adds one when none is there); apt checks the
# sources against the signed archive, dpkg-source against their .dsc.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

check_only=0
if [[ ${1:-} == --check ]]; then
  check_only=1
fi

cache=${WAVE_WINDOWS_TOOLKIT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillane/windows-toolkit}
jobs=${WAVE_TOOLKIT_JOBS:-$(nproc)}
mingw=x86_64-w64-mingw32
compiler_toolchain=$root/cmake/mingw-w64-compiler.cmake

say() { echo "windows-toolkit: $*" >&2; }

# The version of the source package behind an installed Linux package: the
# Windows libraries are built from the very sources the Linux build uses.
source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || {
    say "$1 is not installed (scripts/setup.sh installs it)"
    exit 1
  }
}

# What a build depends on besides its own flags: the compiler and the
# shared toolchain file.
compiler_id=$(dpkg-query -W -f='${Package}=${Version} ' g++-mingw-w64-x86-64-posix mingw-w64-common \
  binutils-mingw-w64-x86-64 2>/dev/null || true)
compiler_id+=$(sha256sum "$compiler_toolchain" | cut -c1-16)

digest() { printf '%s\n' "$@" | sha256sum | cut -c1-12; }

# --- Qt base ------------------------------------------------------------
# Static: each program is one file that runs from any folder without Qt's
# DLLs beside it, the tests run under wine without a search path, and
# wavegen's chart module carries its own Qt, which wavegen itself (no Qt)
# never loads unless asked for a picture. The modules and plugins the
# programs do not use are left out to keep the build short; Direct2D stays,
# for Qt builds its DirectWrite text (the fonts the programs draw with) only
# together with it. Tablet events are off too: the windows platform plugin
# needs the Wacom tablet header for them (wintab.h), which Debian's source
# leaves out (its licence does not allow changes), and the programs read no
# tablet input.
qt_version=$(source_version qt6-base-dev)
qt_flags=(
  -static -release -platform win32-g++
  -nomake tests -nomake examples
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion
  -no-opengl -no-dbus -no-icu -no-openssl -no-zstd
  -no-feature-sql -no-feature-network -no-feature-concurrent -no-feature-xml
  -no-feature-vulkan -no-feature-testlib_selfcover -no-feature-tabletevent
  -no-feature-imageformat_ppm -no-feature-imageformat_xbm -no-feature-gif -no-feature-jpeg
)
qt_key=qtbase-$qt_version-$(digest "$qt_version" "$compiler_id" "${qt_flags[@]}" recipe-1)

# --- FFTW 3 -------------------------------------------------------------
# Double precision only, single-threaded (the spectrum runs on one thread),
# with the SIMD kernels of Debian's own build for amd64 (SSE2 and AVX,
# chosen at run time), so both platforms plan alike. Its own aligned
# allocation: Windows' malloc does not align to the 32 bytes AVX wants.
fftw_version=$(source_version libfftw3-dev)
fftw_flags=(
  --host=$mingw --enable-static --disable-shared --disable-fortran --disable-doc
  --enable-sse2 --enable-avx --with-our-malloc
)
fftw_key=fftw3-$fftw_version-$(digest "$fftw_version" "$compiler_id" "${fftw_flags[@]}" recipe-1)

# --- QCustomPlot ----------------------------------------------------------
# A static library (a DLL of it would hold a second copy of the static Qt),
# built by the small CMake project beside this script, against the Qt above.
qcp_version=$(source_version libqcustomplot-dev)
qcp_recipe=$root/scripts/windows-toolkit/qcustomplot/CMakeLists.txt
# The recipe by its content alone, never its path: every checkout of the
# project (CI's clean clone among them) shares one build.
qcp_key=qcustomplot-$qcp_version-$(digest "$qcp_version" "$compiler_id" "$qt_key" \
  "$(sha256sum <"$qcp_recipe" | cut -c1-64)" recipe-1)

folders=("$cache/$qt_key" "$cache/$fftw_key" "$cache/$qcp_key")
print_folders() {
  local IFS=';'
  echo "${folders[*]}"
}
missing=0
for folder in "${folders[@]}"; do
  [[ -f $folder/.complete ]] || missing=1
done
if ((missing == 0)); then
  print_folders
  exit 0
fi
if ((check_only)); then
  exit 1
fi

# Unpacks a source package of one version into $3, with Debian's patches
# applied. apt checks every file against the archive's signed index as it
# fetches it, and dpkg-source checks them against the .dsc again; its note
# that it cannot check the maintainer's own signature on the .dsc (that
# needs the maintainers' keyring) takes nothing from that.
fetch_source() {
  local package=$1 version=$2 into=$3
  local download sandbox=()
  download=$(mktemp -d "$cache/.download.XXXXXX")
  # apt downloads as its own user where it can; root's folder is closed to it.
  [[ $(id -u) -ne 0 ]] || sandbox=(-o APT::Sandbox::User=root)
  say "fetching the source of $package $version"
  (cd "$download" && apt-get "${sandbox[@]}" source -q --download-only "$package=$version" >&2) || {
    say "apt-get source $package=$version failed: is there a deb-src line for this release? (scripts/setup.sh --windows adds one)"
    rm -rf "$download"
    exit 1
  }
  dpkg-source -x "$download"/"${package}_${version#*:}".dsc "$into" >&2
  rm -rf "$download"
}

# Licence texts and Debian's copyright file go with each library: the
# Windows archive ships them with its source offer.
keep_notices() {
  local source=$1 prefix=$2 name=$3
  mkdir -p "$prefix/share/doc/$name"
  cp "$source/debian/copyright" "$prefix/share/doc/$name/copyright"
  for text in "$source"/LICENSE* "$source"/COPYING* "$source"/GPL.txt "$source"/LICENSES/*; do
    [[ -f $text ]] && cp "$text" "$prefix/share/doc/$name/"
  done
  return 0
}

build_qt() {
  local prefix=$cache/$qt_key work=$cache/$qt_key.work
  rm -rf "$prefix" "$work"
  mkdir -p "$work"
  fetch_source qt6-base "$qt_version" "$work/src"
  say "configuring Qt $qt_version for Windows"
  mkdir "$work/build"
  (cd "$work/build" && "$work/src/configure" -prefix "$prefix" "${qt_flags[@]}" \
    -qt-host-path /usr -- \
    -DCMAKE_TOOLCHAIN_FILE="$compiler_toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF >"$work/configure.log" 2>&1) || {
    tail -n 40 "$work/configure.log" >&2
    say "Qt's configure failed; the whole log: $work/configure.log"
    exit 1
  }
  say "building Qt (about 900 steps)"
  cmake --build "$work/build" --parallel "$jobs" >&2
  cmake --install "$work/build" >/dev/null
  keep_notices "$work/src" "$prefix" qt6-base
  echo "$qt_version" >"$prefix/.complete"
  rm -rf "$work"
}

build_fftw() {
  local prefix=$cache/$fftw_key work=$cache/$fftw_key.work
  rm -rf "$prefix" "$work"
  mkdir -p "$work"
  fetch_source fftw3 "$fftw_version" "$work/src"
  say "configuring and building FFTW $fftw_version for Windows"
  (cd "$work/src" && ./configure --prefix="$prefix" "${fftw_flags[@]}" \
    CC=$mingw-gcc-posix CFLAGS="-O2" >"$work/configure.log" 2>&1) || {
    tail -n 40 "$work/configure.log" >&2
    say "FFTW's configure failed; the whole log: $work/configure.log"
    exit 1
  }
  # Its many generated kernels into a log, with a count of them now and then.
  make -C "$work/src" -j"$jobs" >"$work/build.log" 2>&1 &
  local make_job=$!
  while kill -0 "$make_job" 2>/dev/null; do
    sleep 30
    say "FFTW: $(grep -c '^libtool: compile:' "$work/build.log" || true) files compiled"
  done
  wait "$make_job" || {
    tail -n 40 "$work/build.log" >&2
    say "building FFTW failed; the whole log: $work/build.log"
    exit 1
  }
  make -C "$work/src" install >/dev/null
  keep_notices "$work/src" "$prefix" fftw3
  echo "$fftw_version" >"$prefix/.complete"
  rm -rf "$work"
}

build_qcustomplot() {
  local prefix=$cache/$qcp_key work=$cache/$qcp_key.work
  rm -rf "$prefix" "$work"
  mkdir -p "$work"
  fetch_source qcustomplot "$qcp_version" "$work/src"
  say "building QCustomPlot $qcp_version for Windows"
  cmake -S "$(dirname "$qcp_recipe")" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$compiler_toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$cache/$qt_key" \
    -DQCUSTOMPLOT_SOURCE_DIR="$work/src" >&2
  cmake --build "$work/build" --parallel "$jobs" >&2
  cmake --install "$work/build" >/dev/null
  keep_notices "$work/src" "$prefix" qcustomplot
  echo "$qcp_version" >"$prefix/.complete"
  rm -rf "$work"
}

mkdir -p "$cache"
started=$SECONDS
[[ -f $cache/$qt_key/.complete ]] || build_qt
[[ -f $cache/$fftw_key/.complete ]] || build_fftw
[[ -f $cache/$qcp_key/.complete ]] || build_qcustomplot
say "built in $((SECONDS - started)) s, in $cache"
print_folders
