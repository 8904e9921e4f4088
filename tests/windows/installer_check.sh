#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installer as a user and an administrator use it, under wine in the
# prefix of WINEPREFIX, with its wine server running, on the X server of
# DISPLAY (scripts/windows-test.sh runs it after the archive's checks):
#  - installed silently for the user (/S /CurrentUser: wine's user is an
#    administrator, who would otherwise install for all users) on a
#    Japanese Windows: the archive's files, the same bytes, and the
#    uninstaller, nothing else, in %LOCALAPPDATA%\Programs\Quillane; a
#    Start-menu shortcut to the installed wave_generator.exe with its icon
#    and the Japanese comment, starting in the user's Documents; the
#    program's entry among the installed programs (HKCU) with every value;
#  - the installed program started through the shortcut, as Explorer starts
#    it: its version box (ヘルプ > バージョン情報, copied with Ctrl+C) names
#    the company of the installed setting.ini, changed to a name of the
#    test's own, while a setting.ini of another company lies in Documents;
#    波形生成 and CSV出力 write the CSV into Documents, 画像を保存... the
#    picture; it ends with status 0 and leaves the registry's record of Qt's
#    file dialog as it was;
#  - uninstalled silently with its QuietUninstallString: no file, folder,
#    shortcut or key of it left, nothing named after it anywhere in the
#    prefix or the registry, the user's CSV and picture still in Documents;
#    only the uninstaller's temporary copy, which NSIS leaves for Windows to
#    remove at the next restart (wine's restart does);
#  - installed for all users (/S /AllUsers) into Program Files, with its
#    entry in HKLM and the shortcut for all users starting in the Documents
#    of whoever starts it; uninstalled again, nothing left.
# One line per check. The screen after the picture's dialog is kept as
# <folder>/installed.png.
#   INSTALLER=<setup.exe> ARCHIVE_FOLDER=<the archive, unpacked> VERSION=<1.00> WINE=<wine64> \
#     installer_check.sh <folder>
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
check=$1
mkdir -p "$check"
started=$SECONDS
# Wine would give every shortcut made a launcher in the Linux desktop's
# menu, in the Linux home folder.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"

fail() {
  echo "Installer: $*" >&2
  exit 1
}
# wait_for
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_steps.sh"
# The answer of a command that always prints one. On a busy machine wine
# now and then fails to start a program at all, which then prints nothing:
# it is asked again.
answer_of() {
  local answer
  for _ in 1 2 3; do
    answer=$("$@") && [[ -n $answer ]] && {
      echo "$answer"
      return
    }
  done
  fail "no answer from: $*"
}
# What a program run under wine prints, without its carriage returns.
under_wine() {
  "$WINE" "$@" | tr -d '\r'
}
# A variable of the Windows environment; a Windows path on Linux and back.
windows_variable() {
  answer_of under_wine cmd /c "echo %$1%"
}
linux_path() {
  answer_of under_wine winepath -u "$1"
}
windows_path() {
  answer_of under_wine winepath -w "$1"
}
# The values of a registry key, one "name=value" a line.
registry_values() {
  { "$WINE" reg query "$1" 2>/dev/null || true; } | tr -d '\r' |
    sed -n 's/^    \([A-Za-z]*\)    REG_[A-Z_]*    \(.*\)$/\1=\2/p'
}
registry_key_exists() {
  "$WINE" reg query "$1" >/dev/null 2>&1
}
# The record Qt's file dialog keeps for every Qt program of the user.
record_of_qt() {
  { "$WINE" reg query 'HKCU\Software\QtProject' /s 2>/dev/null || true; } | tr -d '\r'
}
# Everything that names the program: files and folders of the prefix (but
# the unpacked archive's), and lines of the user's and the machine's
# registry.
traces() {
  find "$WINEPREFIX/drive_c" -path "$ARCHIVE_FOLDER" -prune -o \( -iname '*quillane*' -o -iname '*keldoran*' \) -print
  local root exported=$check/registry.reg
  for root in HKCU 'HKLM\Software'; do
    # Asked again where wine did not start reg at all.
    for _ in 1 2 3; do
      "$WINE" reg export "$root" "$(windows_path "$exported")" /y >/dev/null 2>&1 || true
      [[ ! -s $exported ]] || break
    done
    [[ -s $exported ]] || fail "the registry's $root could not be exported"
    iconv -f UTF-16 -t UTF-8 "$exported" | tr -d '\r' | grep -i 'quillane\|keldoran' || true
    rm "$exported"
  done
}
# The windows on the screen whose name or class matches; xdotool fails when
# a window goes while it looks (a menu closing), and is asked again.
visible() {
  xdotool search --onlyvisible "$@" 2>/dev/null
}
window_of() {
  local found=
  named() { found=$(visible --name "$1" | head -n 1) && [[ -n $found ]]; }
  if wait_for 60 named "$1"; then echo "$found"; fi
}
focused() {
  [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]
}
focus() {
  xdotool windowfocus --sync "$1"
  wait_for 20 focused "$1" || fail "window $1 did not take the focus"
}
# The program's windows on the screen: its main window, and a box or a menu
# while one is open (wine shows each as a window of the program's class).
program_windows() {
  local listed
  listed=$(visible --class '^wave_generator\.exe$') && wc -l <<<"$listed"
}
alone() {
  local count
  count=$(program_windows) && ((count == 1))
}
menu_open() {
  local count
  count=$(program_windows) && ((count > 1))
}

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillane'
comment=最大10個の正弦波を重ね合わせ、グラフに描いてCSVに出力します

# The installation in <folder> (a Windows path) holds the archive's files,
# the same bytes, and the uninstaller.
check_files() {
  local installed
  installed=$(linux_path "$1")
  [[ -f $installed/uninstall.exe ]] || fail "no uninstall.exe in $1"
  diff -r --exclude=uninstall.exe "$ARCHIVE_FOLDER" "$installed" >&2 || fail "$1 does not hold the archive's files"
}
# The shortcut <link> starts <folder>\wave_generator.exe in <working
# folder>, with the program's icon and the Japanese comment.
check_shortcut() {
  local link=$1 folder=$2 working=$3 fields
  fields=$(python3 "$repo/tests/windows/shell_link.py" "$(linux_path "$link")")
  local expected="target=$folder\\wave_generator.exe
arguments=
working_dir=$working
icon=$folder\\wave_generator.exe
icon_index=0
description=$comment"
  [[ $fields == "$expected" ]] || fail "the shortcut $link reads"$'\n'"$fields"$'\n'"instead of"$'\n'"$expected"
  echo "  shortcut $link → $folder\\wave_generator.exe, start in $working, icon $folder\\wave_generator.exe,0," \
    "comment in Japanese"
}
# The entry <root>\<uninstall key> of the installation in <folder>.
check_entry() {
  local root=$1 folder=$2 values installed estimated bytes files
  values=$(registry_values "$root\\$uninstall_key" | LC_ALL=C sort)
  installed=$(linux_path "$folder")
  bytes=$(find "$installed" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }')
  files=$(find "$installed" -type f | wc -l)
  estimated=$(($(sed -n 's/^EstimatedSize=//p' <<<"$values")))
  # Kilobytes: within a kilobyte a file of the bytes there.
  ((estimated * 1024 >= bytes - files * 1024 && estimated * 1024 <= bytes + files * 1024)) ||
    fail "EstimatedSize $estimated kB for $bytes bytes in $files files"
  local expected
  expected="DisplayIcon=$folder\\wave_generator.exe,0
DisplayName=Quillane
DisplayVersion=$VERSION
EstimatedSize=$(printf '0x%x' "$estimated")
InstallLocation=$folder
NoModify=0x1
NoRepair=0x1
Publisher=KELDORAN
QuietUninstallString=\"$folder\\uninstall.exe\" /S
UninstallString=\"$folder\\uninstall.exe\""
  [[ $values == "$expected" ]] || fail "$root\\$uninstall_key holds"$'\n'"$values"$'\n'"instead of"$'\n'"$expected"
  local other=HKLM
  [[ $root == HKCU ]] || other=HKCU
  ! registry_key_exists "$other\\$uninstall_key" || fail "an entry in $other too"
  echo "  entry $root\\$uninstall_key: DisplayName Quillane, DisplayVersion $VERSION, Publisher KELDORAN," \
    "EstimatedSize $estimated kB, DisplayIcon, InstallLocation, UninstallString, QuietUninstallString, NoModify," \
    "NoRepair"
}
# Runs the QuietUninstallString of <root>, as an administrator's script
# does, and waits for the uninstaller, which goes on from a copy of itself
# in Temp, to have removed the entry and the folder <folder>.
uninstall() {
  local root=$1 folder=$2 command installed
  command=$(registry_values "$root\\$uninstall_key" | sed -n 's/^QuietUninstallString=//p')
  [[ $command =~ ^\"(.*)\"\ /S$ ]] || fail "QuietUninstallString $command"
  installed=$(linux_path "$folder")
  local begun=$SECONDS
  "$WINE" "${BASH_REMATCH[1]}" /S || fail "the uninstaller ended with status $?"
  gone() { ! registry_key_exists "$root\\$uninstall_key" && [[ ! -e $installed ]]; }
  wait_for 60 gone || fail "the uninstaller left $root\\$uninstall_key or $folder after 60 s"
  echo "  uninstalled with $command in $((SECONDS - begun)) s"
}
# Nothing that names the program but what did before it was installed,
# and the record of Qt's dialog as it was. NSIS leaves the uninstaller's
# copy in Temp for Windows to remove at the next restart: nothing else may
# wait for it, and a restart (wine's) removes it.
check_nothing_left() {
  local now
  now=$(traces)
  [[ $now == "$traces_before" ]] || fail "left behind:"$'\n'"$(diff <(echo "$traces_before") <(echo "$now"))"
  [[ $(record_of_qt) == "$qt_record_before" ]] || fail "the record of Qt's file dialog changed:"$'\n'"$(record_of_qt)"
  local pending
  pending=$({ "$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
    /v PendingFileRenameOperations 2>/dev/null || true; } | tr -d '\r' | sed -n 's/.*REG_MULTI_SZ    //p')
  if printf '%s\n' "${pending//\\0/$'\n'}" | grep -v '^$' | grep -v -i '\\Temp\\~nsu[0-9]*\.tmp\(\\Un\.exe\)\?$' >&2; then
    fail "files other than the uninstaller's copy wait for the restart"
  fi
  "$WINE" wineboot --restart
  [[ -z $(find "$temporary" -path '*~nsu*' -type f) ]] || fail "the uninstaller's copy outlived the restart"
}

user_profile=$(windows_variable USERPROFILE)
temporary=$(linux_path "$(windows_variable TEMP)")
documents_windows="$user_profile\\Documents"
documents=$(linux_path "$documents_windows")
# Wine links Documents to the Linux home folder: the program's files go
# into a folder of the prefix's own.
if [[ -L $documents ]]; then
  rm "$documents"
  mkdir "$documents"
fi
[[ -z $(ls -A "$documents") ]] || fail "$documents is not empty"
traces_before=$(traces)
qt_record_before=$(record_of_qt)
echo "Installer: $(basename "$INSTALLER"), $(($(stat -c %s "$INSTALLER") / 1000)) kB"

# --- For the user --------------------------------------------------------
begun=$SECONDS
# As on a Japanese Windows.
LC_ALL=ja_JP.UTF-8 "$WINE" "$INSTALLER" /S /CurrentUser || fail "the installer ended with status $?"
folder="$(windows_variable LOCALAPPDATA)\\Programs\\Quillane"
check_files "$folder"
echo "Installer: installed per user in $((SECONDS - begun)) s into $folder:" \
  "the archive's $(find "$ARCHIVE_FOLDER" -type f | wc -l) files, the same bytes, and uninstall.exe"
link="$(windows_variable APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Quillane.lnk"
check_shortcut "$link" "$folder" "$documents_windows"
check_entry HKCU "$folder"

# The installed program, started through its shortcut as Explorer starts it
# (from another folder). Its setting.ini names a company of the test's own;
# the working folder's names another.
installed=$(linux_path "$folder")
company="検査会社 $RANDOM$RANDOM"
sed -i "s/^company = .*\r\$/company = $company\r/" "$installed/setting.ini"
grep -q "^company = $company"$'\r$' "$installed/setting.ini" || fail "the installed setting.ini was not changed"
printf '[Application]\r\ncompany = 作業フォルダーの会社\r\n' >"$documents/setting.ini"
begun=$SECONDS
(cd "$check" && exec "$WINE" start /wait "$link") &
program=$!
main=$(window_of '重ね合わせ波生成ツール')
[[ -n $main ]] || fail "the program's window did not show"
focus "$main"
# ヘルプ > バージョン情報, the menu's last entry; Ctrl+C copies the box's text.
xdotool key alt+h
wait_for 20 menu_open || fail "the menu ヘルプ did not open"
xdotool key Up Return
box=$(window_of '^バージョン情報$')
[[ -n $box ]] || fail "the version box did not show"
focus "$box"
xdotool key ctrl+c
copied() {
  xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | tr -d '\r' | grep -q -x "会社名: $company"
}
wait_for 20 copied || fail "the version box shows:"$'\n'"$(xclip -o -selection clipboard -t UTF8_STRING 2>&1)"
xdotool key Return
echo "  started through the shortcut in $((SECONDS - begun)) s: the version box shows 「会社名: $company」," \
  "the installed setting.ini's, not Documents'"

# Row 1 ticked and generated, the CSV exported (as tests/package/drive_installed.sh):
# the keys reach the window in order, and Ctrl+S is read once the
# generation that Return starts is done.
wait_for 20 alone || fail "the version box did not close"
focus "$main"
xdotool key Tab Tab Tab Tab Tab space Tab Return ctrl+s
success=$(window_of '^成功$')
[[ -n $success ]] || fail "no success box after CSV出力"
focus "$success"
xdotool key Return
csv_written() { compgen -G "$documents/wave_data_*.csv" >/dev/null; }
wait_for 20 csv_written || fail "no CSV in Documents"
# 画像を保存..., the chart menu's second entry, into the folder the dialog
# starts in.
wait_for 20 alone || fail "the success box did not close"
focus "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH * 7 / 10)) $((Y + HEIGHT * 6 / 10)) click 3
wait_for 20 menu_open || fail "the chart's menu did not open"
xdotool key Down Down Return
dialog=$(window_of '^画像を保存$')
[[ -n $dialog ]] || fail "the picture's dialog did not show"
focus "$dialog"
xdotool key Return
picture_saved() { compgen -G "$documents/wave_data_*.png" >/dev/null; }
wait_for 20 picture_saved || fail "no picture in Documents"
xwd -root -silent >"$check/installed.xwd"
python3 "$repo/tests/package/xwd_to_png.py" "$check/installed.xwd" "$check/installed.png"
rm "$check/installed.xwd"
focus "$main"
xdotool key ctrl+q
status=0
wait "$program" || status=$?
((status == 0)) || fail "the program ended with status $status"
rm "$documents/setting.ini"
csv=("$documents"/wave_data_*.csv)
picture=("$documents"/wave_data_*.png)
((${#csv[@]} == 1 && ${#picture[@]} == 1)) || fail "Documents holds $(ls "$documents")"
if [[ $(head -n 2 "${csv[0]}") != $'\xef\xbb\xbf時間 (秒),重ね合わせ波形,正弦波_1\r\n0.0,0.0,0.0\r' ]]; then
  fail "unexpected start of ${csv[0]}"
fi
[[ -z $(find "$installed" -name 'wave_data_*') ]] || fail "a file was written into the installation"
[[ $(record_of_qt) == "$qt_record_before" ]] || fail "the record of Qt's file dialog changed:"$'\n'"$(record_of_qt)"
echo "  波形生成 + CSV出力: $(basename "${csv[0]}") in Documents ($(wc -l <"${csv[0]}") lines); 画像を保存...:" \
  "$(basename "${picture[0]}") in Documents; exit status 0; the registry's record of Qt's file dialog as it was"

uninstall HKCU "$folder"
check_nothing_left
[[ -f ${csv[0]} && -f ${picture[0]} ]] || fail "the user's files in Documents were removed"
rm "${csv[0]}" "${picture[0]}"
echo "  nothing left: no file, folder, shortcut or key naming the program, Qt's record as it was;" \
  "the CSV and the picture stay in Documents; the uninstaller's copy in Temp gone at the restart"

# --- For all users -------------------------------------------------------
begun=$SECONDS
LC_ALL=ja_JP.UTF-8 "$WINE" "$INSTALLER" /S /AllUsers || fail "the installer ended with status $?"
folder="$(windows_variable ProgramW6432)\\Quillane"
check_files "$folder"
echo "Installer: installed for all users in $((SECONDS - begun)) s into $folder"
# The Documents of whoever starts it, as Windows expands it then.
check_shortcut "$(windows_variable ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs\\Quillane.lnk" "$folder" \
  '%USERPROFILE%\Documents'
check_entry HKLM "$folder"
uninstall HKLM "$folder"
check_nothing_left
echo "  nothing left"
echo "Installer checks passed in $((SECONDS - started)) s"
