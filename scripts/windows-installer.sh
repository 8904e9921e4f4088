#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the installer for Windows users from the folder the zip archive is
# made of (scripts/package-windows.sh stages it and calls this):
#   scripts/windows-installer.sh <folder> <version> <icon.ico> <setup.exe>
# with NSIS's makensis and packaging/windows/installer.nsi. Every file of
# the folder is listed here, for the installer to put in place and for the
# uninstaller to remove one by one, with the folders they make: the
# uninstaller never deletes a folder with whatever else it holds.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# Absolute: makensis works in the script's folder.
folder=$(cd "$1" && pwd)
version=$2
icon=$(realpath "$3")
setup=$(realpath "$4")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The text of an NSIS string in double quotes: "$" starts a variable ("$$"
# is one dollar), "$\"" is a quote.
escaped() {
  local text=${1//\$/\$\$}
  printf '%s' "${text//\"/\$\\\"}"
}
# A path inside the installation, with Windows' separators.
installed() {
  local path=${1//\//\\}
  # shellcheck disable=SC2016 # $INSTDIR is NSIS's
  printf '"$INSTDIR%s"' "${path:+\\$(escaped "$path")}"
}

files=()
while IFS= read -r -d '' file; do
  files+=("${file#./}")
done < <(cd "$folder" && find . -type f -print0 | LC_ALL=C sort -z)
folders=()
while IFS= read -r -d '' sub; do
  folders+=("${sub#./}")
done < <(cd "$folder" && find . -mindepth 1 -type d -print0 | LC_ALL=C sort -rz)

{
  echo '!macro quillane_install_files'
  current=$'\n'
  for file in "${files[@]}"; do
    sub=$(dirname "$file")
    [[ $sub != . ]] || sub=
    if [[ $sub != "$current" ]]; then
      echo "  SetOutPath $(installed "$sub")"
      current=$sub
    fi
    echo "  File \"$(escaped "$folder/$file")\""
  done
  echo '!macroend'
  echo '!macro quillane_remove_files'
  for file in "${files[@]}"; do
    echo "  Delete $(installed "$file")"
  done
  # Deepest first, each only once it is empty.
  for sub in "${folders[@]}"; do
    echo "  RMDir $(installed "$sub")"
  done
  echo '!macroend'
} >"$work/files.nsh"

# The version resource takes four numbers: 1.00 is 1.0.0.0.
IFS=. read -r major minor _ <<<"$version"
file_version=$((10#$major)).$((10#${minor:-0})).0.0

# Warnings are errors; only they and errors are shown.
makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DFILE_VERSION="$file_version" -DFILES="$work/files.nsh" \
  -DICON="$icon" -DOUTFILE="$setup" "$repo/packaging/windows/installer.nsi" >&2
