; The Windows installer: a per-user install that asks for no administrator
; rights, under %LOCALAPPDATA%\Programs\Kakemato, with a Start-menu entry, an
; uninstaller, and an entry in the user's installed programs. Made by
; packaging/windows/make-packages:
;
;   makensis -DVERSION=1.0.0 -DEXE=kakemato.exe -DLICENSE=LICENSE.txt -DICON=kakemato.ico
;            -DOUTFILE=kakemato-1.0.0-setup.exe kakemato.nsi

Unicode true
; The 64-bit stub: the game is 64-bit, and a 64-bit installer sees the registry
; and folders as the game does.
Target amd64-unicode
; Everything it writes is the user's own: no elevation, so no UAC prompt.
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kakemato"

Name "Kakemato"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kakemato"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Kakemato"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Kakemato installer"
VIAddVersionKey /LANG=0 "CompanyName" "The Kakemato developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 The Kakemato developers, MIT License"

!include MUI2.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\kakemato.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is the one shown where Windows' language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

; The Start menu and the shortcuts are the user's, never all users'.
Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "/oname=kakemato.exe" "${EXE}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Kakemato.lnk" "$INSTDIR\kakemato.exe" "" "$INSTDIR\kakemato.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kakemato"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Kakemato developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kakemato.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only what the installer put there goes: the folder itself only if nothing else
; is left in it, since the player may have chosen a folder of their own.
Section "Uninstall"
  Delete "$SMPROGRAMS\Kakemato.lnk"
  Delete "$INSTDIR\kakemato.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
