; The Pexa installer for 64-bit Windows 10 and 11, made by scripts/windows:
;   makensis -DVERSION=1.0.0.0 -DSTAGE=<folder of the program> -DFILES=<uninstall list> -DOUTFILE=<exe>
;            -DRETIRE=<list of the program's files to move aside> -DPROGRAM_FOLDER_SDDL=<descriptor> this.nsi
; Run silently (/S /D=<folder>) by the program itself, as an administrator, to update an install: the
; files of the running program, and of any other user's, are moved aside, never overwritten in use.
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
; Who may change the program's folder, in SDDL: the text of access::programFolder in
; src/kit/file_access.h, which scripts/windows hands over, so the installer and the program agree.
!ifndef PROGRAM_FOLDER_SDDL
  !error "PROGRAM_FOLDER_SDDL is not defined (scripts/windows reads it from src/kit/file_access.h)"
!endif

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

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; "Start Pexa" at the end of an interactive install. The installer runs elevated and Pexa must not:
; Explorer, which runs as the signed-in user, starts it.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Pexa"
!define MUI_FINISHPAGE_RUN_FUNCTION StartPexaAsTheUser
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Thai"

; A file of the program in place moves into "retired" before the new one is copied: Windows lets a
; running program's executable and libraries be renamed, not overwritten, and the program that starts
; the update, or another user's, runs from them until it ends. What is not in use goes at the end of
; the install, the rest at the next restart of Windows or at the next install.
!macro RetireFile path flat
  ${If} ${FileExists} "$INSTDIR\${path}"
    Rename "$INSTDIR\${path}" "$INSTDIR\retired\$R9-${flat}"
  ${EndIf}
!macroend

Function RetireProgramFiles
  System::Call 'kernel32::GetTickCount() i .R9'
  CreateDirectory "$INSTDIR\retired"
!include "${RETIRE}"
  ; The version an update by the program itself kept aside is the program too.
  !insertmacro RetireFile "pexa.exe.old" "pexa.exe.old"
FunctionEnd

Function StartPexaAsTheUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\pexa.exe"'
FunctionEnd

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

; The folder gets its own ACL before any file of the program is copied in: administrators and the
; system change it, users read and run it, and nothing is inherited from the folder above, which users
; may be allowed to change when the folder is not in Program Files (/D=). What is copied in inherits it.
Function ProtectFolder
  CreateDirectory "$INSTDIR"
  ; The folder itself, never a link or junction in its place, which its maker could turn elsewhere.
  System::Call 'kernel32::GetFileAttributesW(w "$INSTDIR") i .r0'
  ${If} $0 = -1
  ${OrIf} $0 & 0x400
    MessageBox MB_ICONSTOP "Pexa cannot be installed into $INSTDIR: it is not a folder of its own." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${PROGRAM_FOLDER_SDDL}", i 1, *p .r1, p 0) i .r0'
  ${If} $0 = 0
    StrCpy $0 "-1"
  ${Else}
    System::Call 'advapi32::GetSecurityDescriptorOwner(p r1, *p .r2, *i .r3) i .r0'
    System::Call 'advapi32::GetSecurityDescriptorDacl(p r1, *i .r3, *p .r4, *i .r5) i .r0'
    ; SE_FILE_OBJECT; OWNER_, DACL_ and PROTECTED_DACL_SECURITY_INFORMATION.
    System::Call 'advapi32::SetNamedSecurityInfoW(w "$INSTDIR", i 1, i 0x80000005, p r2, p 0, p r4, p 0) i .r0'
    System::Call 'kernel32::LocalFree(p r1)'
  ${EndIf}
  ${If} $0 <> 0
    MessageBox MB_ICONSTOP "Pexa could not set who may change $INSTDIR (error $0); nothing was installed." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Call RetireProgramFiles
  ; The program loads what lies here ahead of Windows' own libraries, and the installer runs it as an
  ; administrator: libraries, plug-ins and Qt's settings left by anyone in a folder that users could
  ; change before go. The package brings all of its own again.
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qt.conf"
  RMDir /r "$INSTDIR\pexa.exe.local"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\sqldrivers"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\tls"
FunctionEnd

Section "Pexa"
  SetShellVarContext all
  Call ProtectFolder
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  RMDir /r /REBOOTOK "$INSTDIR\retired"
  ; Files still in use go at Windows' next restart; that is no reason to offer a restart at the end.
  SetRebootFlag false

  ; The settings live beside the program. The installer makes them once (never over a user's own).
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

  ; Every file and subfolder gets its own ACL, the ones a previous version or anyone else left
  ; included: users may write Mysetting.ini and WUPDATE.LOG, and nothing else (pexa-site.ini decides
  ; what the next user runs). Without that the program is not offered to the users.
  nsExec::ExecToLog '"$INSTDIR\pexa.exe" --secure-install'
  Pop $0
  ${If} $0 != "0"
    MessageBox MB_ICONSTOP "Pexa could not set who may change its files in $INSTDIR ($0); see the details. Run the installer again as an administrator." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  CreateDirectory "$SMPROGRAMS\Pexa"
  CreateShortcut "$SMPROGRAMS\Pexa\Pexa.lnk" "$INSTDIR\pexa.exe"
  CreateShortcut "$SMPROGRAMS\Pexa\Uninstall Pexa.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\Pexa.lnk" "$INSTDIR\pexa.exe"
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
  RMDir /r /REBOOTOK "$INSTDIR\retired"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when nothing of the users' is left in it.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
