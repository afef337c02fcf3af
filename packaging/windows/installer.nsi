; The Windows installer: a per-user install into %LOCALAPPDATA%\Programs, no
; administrator rights. Made by scripts/package-windows, which passes
;   VERSION      the program's version (the CMake project version)
;   PROGRAM_EXE  the built quindle_assistant.exe
;   SITE_DIR     the built front end (webui/dist)
;   ASSETS_DIR   the icons (assets)
;   OUT_FILE     where the installer goes
; "/SILENT" installs and uninstalls without a window, like NSIS's own /S: the
; program's updater starts the installer it downloaded that way.

; 64-bit like the program, and Unicode for the Chinese texts.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT_NAME "OrvessaAI日报助手"
!define PUBLISHER "Wexmoor"
!define EXE_NAME "quindle_assistant.exe"
; The uninstall entry's key: ASCII, so that tools that list it by name cope.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\WexmoorActivity"
; The program's own start-at-login value and single-instance mutex.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE_NAME "WexmoorDesktopActivity"
!define INSTANCE_MUTEX "Global\WexmoorDesktopActivity_SingleInstance"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT_NAME} 安装程序"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ASSETS_DIR}\logo.ico"
!define MUI_UNICON "${ASSETS_DIR}\logo.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"
!define MUI_FINISHPAGE_RUN_TEXT "运行 ${PRODUCT_NAME}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; "/SILENT" (any letter case) anywhere on the command line makes the run silent.
!macro SILENT_SWITCH
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
!macroend

; The program holds its mutex while it runs. The updater starts the installer just
; before the program quits, so wait for it to go (up to 30 s) before touching its
; files; a program still running then fails the run instead of half-replacing it.
!macro WAIT_FOR_PROGRAM
  StrCpy $R2 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .R3'
    ${If} $R3 P= 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R3)'
    ${If} $R2 >= 60
      MessageBox MB_ICONSTOP|MB_OK "${PRODUCT_NAME} 仍在运行，请先退出程序后重试。" /SD IDOK
      SetErrorLevel 3
      Quit
    ${EndIf}
    IntOp $R2 $R2 + 1
    Sleep 500
  ${Loop}
!macroend

Function .onInit
  !insertmacro SILENT_SWITCH
FunctionEnd

; The install replaces webui\ and the uninstaller removes it and assets\: a chosen folder
; that holds folders of those names and is not an earlier install of ours is refused, so
; nothing of someone else's goes with them.
Function .onVerifyInstDir
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\webui\*.*"
  ${OrIf} ${FileExists} "$INSTDIR\assets\*.*"
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro SILENT_SWITCH
FunctionEnd

Section "Install"
  !insertmacro WAIT_FOR_PROGRAM
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=${EXE_NAME}" "${PROGRAM_EXE}"
  ; The front end of an earlier version must not mix with this one's files.
  RMDir /r "$INSTDIR\webui"
  SetOutPath "$INSTDIR\webui\dist"
  File /r "${SITE_DIR}\*"
  SetOutPath "$INSTDIR\assets"
  File /r "${ASSETS_DIR}\*"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${EXE_NAME}" "" \
    "$INSTDIR\assets\logo.ico"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer put there and the program's start-at-login value; the
; user's data folder (%APPDATA%\WexmoorActivity) stays, and so does anything else
; in the program folder that the installer did not make (an administrator's
; integrations.json).
Section "Uninstall"
  !insertmacro WAIT_FOR_PROGRAM
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE_NAME}"
  Delete "$INSTDIR\${EXE_NAME}"
  RMDir /r "$INSTDIR\webui"
  RMDir /r "$INSTDIR\assets"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
