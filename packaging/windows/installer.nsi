; SPDX-License-Identifier: GPL-3.0-or-later
; The installer for Windows users, made with NSIS by
; scripts/windows-installer.sh from the folder the zip archive holds:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.00 -DFILE_VERSION=1.0.0.0 -DFILES=<files.nsh>
;            -DICON=<quillane.ico> -DOUTFILE=<setup.exe> installer.nsi
; FILES defines two macros, quillane_install_files and quillane_remove_files:
; every file of the folder, put in place and taken away one by one, so that
; the uninstaller removes exactly what was installed and leaves whatever
; else a user put into the folder.
;
; Run by a user without administrator rights, it installs for that user
; into %LOCALAPPDATA%\Programs\Quillane (and HKCU); run as administrator,
; for all users into Program Files (and HKLM), or for the administrator
; alone if chosen on its page. /S installs silently, /CurrentUser and
; /AllUsers choose for whom, /D=<folder> where; the uninstaller takes /S too.

Unicode true
; The programs are 64-bit only; so is the installer, which then sees the
; 64-bit registry and Program Files as the programs do.
Target amd64-unicode
; bzip2 in one block: 22 MB, made in 5 s on two cores. LZMA would give
; 17 MB but take 40 s, in every CI run.
SetCompressor /SOLID bzip2
ManifestDPIAware true

!define PRODUCT Quillane
!define PUBLISHER KELDORAN
!define PROGRAM wave_generator.exe
!define UNINSTALLER uninstall.exe
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_USE_PROGRAMFILES64
; Installed again, it goes where it went before.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME InstallLocation
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include "${FILES}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; Japanese first: a Windows in neither language gets it.
!insertmacro MUI_LANGUAGE Japanese
!insertmacro MUI_LANGUAGE English

LangString shortcut_comment ${LANG_JAPANESE} "最大10個の正弦波を重ね合わせ、グラフに描いてCSVに出力します"
LangString shortcut_comment ${LANG_ENGLISH} "Sum up to ten sine waves, draw the result and export it as CSV"
LangString program_running ${LANG_JAPANESE} "$INSTDIR\$0 を削除できません。${PRODUCT} が実行中の場合は終了してから「再試行」を押してください。"
LangString program_running ${LANG_ENGLISH} "$INSTDIR\$0 cannot be removed. If ${PRODUCT} is running, end it, then press Retry."
LangString needs_administrator ${LANG_JAPANESE} "${PRODUCT} はすべてのユーザー用にインストールされています。管理者として実行してアンインストールしてください。"
LangString needs_administrator ${LANG_ENGLISH} "${PRODUCT} is installed for all users. Run the uninstaller as administrator to remove it."

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} ProductName "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_JAPANESE} CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_JAPANESE} FileDescription "${PRODUCT} ${VERSION} セットアップ"
VIAddVersionKey /LANG=${LANG_JAPANESE} FileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} ProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} LegalCopyright "Copyright 2025-2026 KELDORAN. GPL-3.0-or-later."

Function .onInit
  ; A folder given with /D, which the install mode's default would replace.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Section
  !insertmacro quillane_install_files
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The window writes its CSV files into its working folder: the user's
  ; Documents, never the program's folder, which a user cannot write to
  ; when it is installed for all users. For all users the shortcut names
  ; the Documents of whoever starts it, as Windows expands it at the start.
  ${If} $MultiUser.InstallMode == AllUsers
    StrCpy $OUTDIR "%USERPROFILE%\Documents"
  ${Else}
    StrCpy $OUTDIR "$DOCUMENTS"
  ${EndIf}
  CreateShortCut "${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0 SW_SHOWNORMAL "" \
    "$(shortcut_comment)"
  SetOutPath "$INSTDIR"

  ; Where Windows lists installed programs ("Apps & features"): the user's
  ; list or the machine's, as installed (SHCTX follows the install mode).
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayName "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\${PROGRAM},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoRepair 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" EstimatedSize $0
SectionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  ; The uninstaller removes the installation it belongs to, the one whose
  ; entry names its folder, whatever rights the account has.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" InstallLocation
  ${If} $0 == $INSTDIR
    Call un.MultiUser.InstallMode.CurrentUser
  ${Else}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" InstallLocation
    ${If} $0 == $INSTDIR
      Call un.MultiUser.InstallMode.AllUsers
      ${If} $MultiUser.InstallMode != AllUsers
        MessageBox MB_OK|MB_ICONSTOP "$(needs_administrator)" /SD IDOK
        Quit
      ${EndIf}
    ${EndIf}
  ${EndIf}
FunctionEnd

; Removes the program file $0 of the installation, waiting for a program
; that is ending to let go of it (Windows removes no program that runs);
; one that still runs after 10 s is asked about, and a silent uninstall
; ends there, before anything but the programs is removed.
Function un.remove_program
  StrCpy $1 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\$0"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 < 40
      Sleep 250
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(program_running)" /SD IDCANCEL IDRETRY +2
      Abort "$(program_running)"
      StrCpy $1 0
    ${EndIf}
  ${Loop}
FunctionEnd

Section Uninstall
  StrCpy $0 "${PROGRAM}"
  Call un.remove_program
  StrCpy $0 wavegen.exe
  Call un.remove_program
  !insertmacro quillane_remove_files
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
