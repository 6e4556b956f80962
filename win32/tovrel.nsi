; The Windows installer of Tovrel, built by makensis from win32/CMakeLists.txt
; with VERSION (PROJECT_VERSION), BIN_DIR (the programs), ICON and OUT_FILE
; defined. It puts tovrel.exe and the two commands under Program Files\Tovrel,
; with a Start-menu shortcut and an uninstaller; /S runs it silently.
Unicode true
; A 64-bit installer: the default 32-bit one does nothing under a 64-bit-only
; Wine and still exits 0.
Target amd64-unicode
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovrel"

Name "Tovrel ${VERSION}"
OutFile "${OUT_FILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Tovrel"
RequestExecutionLevel admin
ShowInstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Tovrel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Tovrel ${VERSION} installer"
VIAddVersionKey "LegalCopyright" "Tovrel developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tovrel"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${BIN_DIR}/tovrel.exe"
  File "${BIN_DIR}/tovrel-get.exe"
  File "${BIN_DIR}/tovrel-decode.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Tovrel"
  CreateShortcut "$SMPROGRAMS\Tovrel\Tovrel.lnk" "$INSTDIR\tovrel.exe"
  ; The entry in the system's list of installed programs.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tovrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tovrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tovrel developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\tovrel.exe"
  Delete "$INSTDIR\tovrel-get.exe"
  Delete "$INSTDIR\tovrel-decode.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tovrel\Tovrel.lnk"
  RMDir "$SMPROGRAMS\Tovrel"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
