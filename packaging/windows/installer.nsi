; The velt-report installer (NSIS, Unicode, 64-bit). Built by
; scripts/package-windows.sh with /DVERSION=... /DSTAGE=<the portable copy's
; folder> /DUNLIST=<its files as Delete lines> /DICON=<icon> /DOUTFILE=<file>.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "x64.nsh"

Name "Отчет в ВЕЛТ ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\velt-report"
InstallDirRegKey HKLM "Software\velt-report" "InstallDir"
BrandingText "velt-report ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "velt-report"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка программы «Отчет в ВЕЛТ»"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "velt-report developers"
VIAddVersionKey /LANG=1049 "LegalCopyright" "velt-report developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\velt-report"

Section "velt-report"
  SetRegView 64
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  ; Everything of the portable copy; the settings and the association table
  ; of an installed copy live in each user's %APPDATA%\velt-report.
  File /r "${STAGE}/*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Отчет в ВЕЛТ.lnk" "$INSTDIR\velt-report-window.exe" "" "$INSTDIR\velt-report-window.exe" 0
  WriteRegStr HKLM "Software\velt-report" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Отчет в ВЕЛТ (velt-report)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "velt-report developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velt-report-window.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\Отчет в ВЕЛТ.lnk"
  ; Only what the installer put there: the users' settings and association
  ; tables in %APPDATA%\velt-report stay.
  !include "${UNLIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\velt-report"
SectionEnd
