; The seller's installer: per user into %LOCALAPPDATA%\Programs\Kestrum, no
; administrator rights (so the program can later replace its own files when
; it upgrades itself), Simplified Chinese throughout. /S installs silently,
; and the uninstaller it leaves takes /S too.
;
; makensis -INPUTCHARSET UTF8 -DVERSION=3.0.4 -DSTAGE=<folder with the
;   program's files> -DFILES=<install list> -DREMOVE=<uninstall list>
;   -DOUTFILE=<setup.exe> [-DSIGN=<sign.sh>] kestrum-mover.nsi
; scripts/windows/build.sh --installer writes both lists from the folder.

; A 64-bit installer for the 64-bit program (and Wine without 32-bit parts runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define NAME "Kestrum搬家工具"
!define PUBLISHER "Kestrum"
!define EXE "kestrum-mover.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KestrumMover"
!define SETTINGS_KEY "software\kestrum\kestrummove"

Name "${NAME}"
OutFile "${OUTFILE}"
; -DSIGN=<scripts/windows/sign.sh>: the installer and its uninstaller are
; signed as they are written.
!ifdef SIGN
  !finalize 'bash "${SIGN}" "%1"' = 0
  !uninstfinalize 'bash "${SIGN}" "%1"' = 0
!endif
InstallDir "$LOCALAPPDATA\Programs\Kestrum"
; A second install goes where the first one went (/D= included).
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${NAME}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© ${PUBLISHER}"

!include "MUI2.nsh"
!include "StrFunc.nsh"
${UnStrStr}
!define MUI_ICON "${__FILEDIR__}\kestrum-mover.ico"
!define MUI_UNICON "${__FILEDIR__}\kestrum-mover.ico"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "此程序将把 ${NAME} ${VERSION} 安装到您的电脑上，只为当前用户安装，不需要管理员权限。$\r$\n$\r$\n安装位置：$\r$\n$LOCALAPPDATA\Programs\Kestrum$\r$\n$\r$\n您的数据包备份和登录设置不受安装和卸载影响（卸载时会询问是否删除登录设置）。$\r$\n$\r$\n点击“安装”开始。"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "立即运行 ${NAME}"

; The folder is fixed: elsewhere (Program Files) a standard user could not
; upgrade the program.
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; A running program's file cannot be opened for writing: the seller is asked
; to close the wizard first (a silent run gives up, with status 2).
!macro WaitUntilClosed
  retry:
  IfFileExists "$INSTDIR\${EXE}" 0 free
  ClearErrors
  FileOpen $0 "$INSTDIR\${EXE}" a
  IfErrors 0 closed
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${NAME} 正在运行，请先关闭它，然后点“重试”。" /SD IDCANCEL IDRETRY retry
  Abort
  closed:
  FileClose $0
  free:
!macroend

Section "Install"
  SetOutPath "$INSTDIR"
  !insertmacro WaitUntilClosed
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The files the program's upgrades added (one name relative to the folder
; per line, noted by the replacement program); a name that could lead out
; of the folder is skipped.
Function un.RemoveUpgradedFiles
  ClearErrors
  FileOpen $0 "$INSTDIR\.kestrum-upgraded-files" r
  IfErrors done
  next:
    ClearErrors
    FileReadUTF16LE $0 $1
    IfErrors close
    ${UnStrStr} $2 $1 "$\r"
    StrCmp $2 "" +3
    StrLen $3 $2
    StrCpy $1 $1 -$3
    StrCmp $1 "" next
    ${UnStrStr} $2 $1 ".."
    StrCmp $2 "" 0 next
    ${UnStrStr} $2 $1 ":"
    StrCmp $2 "" 0 next
    Delete "$INSTDIR\$1"
    RMDir "$INSTDIR\$1\.."  ; its folder, once empty
    Goto next
  close:
  FileClose $0
  done:
FunctionEnd

; Removes what the installer put there and what the program and its upgrades
; leave (the renamed old program, unfinished downloads, the upgrade's notes,
; files later releases added); the seller's package backups (csvbak) and
; anything else in the folder stay, and so the folder does when not empty.
Section "Uninstall"
  !insertmacro WaitUntilClosed
  Call un.RemoveUpgradedFiles
  !include "${REMOVE}"
  Delete "$INSTDIR\${EXE}.old"
  Delete "$INSTDIR\*.uTMP"
  Delete "$INSTDIR\.kestrum-upgrade-pending"
  Delete "$INSTDIR\.kestrum-upgrade-downloads"
  Delete "$INSTDIR\.kestrum-upgraded-files"
  Delete "$INSTDIR\kestrum-upgrade.lock"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$DESKTOP\${NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The remembered login and settings: asked, and kept when silent.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "是否同时删除保存的登录信息和设置？" /SD IDNO IDNO done
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "software\kestrum"
  Delete "$APPDATA\kestrum\kestrummove.conf"
  RMDir "$APPDATA\kestrum"
  done:
SectionEnd
