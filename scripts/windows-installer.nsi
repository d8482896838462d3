; The Pexa installer for 64-bit Windows 10 and 11, made by scripts/windows:
;   makensis -DVERSION=1.0.0.0 -DSTAGE=<folder of the program> -DFILES=<uninstall list> -DOUTFILE=<exe> this.nsi
; Installs for every user of the machine into Program Files, with a Start-menu and a desktop shortcut.
; The uninstaller removes the program's own files and nothing else: Mysetting.ini, pexa-site.ini,
; WUPDATE.LOG and the users' own files stay.
; A 64-bit installer, like the program it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"

!define PRODUCT "Pexa"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pexa"
; The local Users group, by its well-known SID (the name differs with the language of Windows).
!define USERS_SID "*S-1-5-32-545"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Pexa"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "LegalCopyright" "Pexa"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; No "run Pexa now": the installer runs elevated, and Pexa should start as the user.
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Thai"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Pexa needs 64-bit Windows 10 or 11." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Pexa"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"

  ; The settings live beside the program. The installer makes them once (never over a user's own)
  ; and lets the workstation's users change them from the program, without giving them the folder.
  ${IfNot} ${FileExists} "$INSTDIR\Mysetting.ini"
    CopyFiles /SILENT "$INSTDIR\Mysetting.ini.template" "$INSTDIR\Mysetting.ini"
  ${EndIf}
  ${IfNot} ${FileExists} "$INSTDIR\pexa-site.ini"
    FileOpen $0 "$INSTDIR\pexa-site.ini" w
    FileWrite $0 "; Pexa: the settings of this site (see README-Windows.txt).$\r$\n"
    FileClose $0
  ${EndIf}
  ${IfNot} ${FileExists} "$INSTDIR\WUPDATE.LOG"
    FileOpen $0 "$INSTDIR\WUPDATE.LOG" w
    FileClose $0
  ${EndIf}
  nsExec::ExecToLog 'icacls "$INSTDIR\Mysetting.ini" /grant ${USERS_SID}:M'
  Pop $0
  nsExec::ExecToLog 'icacls "$INSTDIR\pexa-site.ini" /grant ${USERS_SID}:M'
  Pop $0
  nsExec::ExecToLog 'icacls "$INSTDIR\WUPDATE.LOG" /grant ${USERS_SID}:M'
  Pop $0

  CreateDirectory "$SMPROGRAMS\Pexa"
  CreateShortcut "$SMPROGRAMS\Pexa\Pexa.lnk" "$INSTDIR\pexa.exe"
  CreateShortcut "$SMPROGRAMS\Pexa\Uninstall Pexa.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\Pexa.lnk" "$INSTDIR\pexa.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Pexa"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pexa.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$DESKTOP\Pexa.lnk"
  Delete "$SMPROGRAMS\Pexa\Pexa.lnk"
  Delete "$SMPROGRAMS\Pexa\Uninstall Pexa.lnk"
  RMDir "$SMPROGRAMS\Pexa"
!include "${FILES}"
  ; The version an update replaced is the program too.
  Delete "$INSTDIR\pexa.exe.old"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when nothing of the users' is left in it.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
