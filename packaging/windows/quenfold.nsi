; The Windows installer: the ZIP's folder installed for the current user, with a
; Start menu entry and an entry in Settings > Apps that removes it again.
; packaging/windows/installer.cmake runs makensis on it with these defined:
;   VERSION    the program's version, three numbers
;   FILES      the lists made from the ZIP's folder, unpacked: the macros InstallFiles
;              (File takes each file from there) and RemoveFiles
;   LICENCE    the licence page's text
;   ICON       quenfold.ico
;   OUTFILE    the installer to write
; None of them is written into the installer: they only say where makensis reads.

Unicode true
; A 64-bit installer for the 64-bit program, from Debian's 64-bit stubs; the
; default 32-bit one would need a 32-bit wine to be tested under.
Target amd64-unicode
SetCompressor /SOLID lzma
; The installed files get the time they were installed, not the build's: the
; installer then holds nothing of when or where it was built.
SetDateSave off
ManifestDPIAware true
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenfold"
!define PUBLISHER "The Quenfold developers"
!define UNINSTALLER "uninstall.exe"

Name "Quenfold"
OutFile "${OUTFILE}"
BrandingText "Quenfold ${VERSION}"
; Per user, where Windows puts programs installed without administrator rights;
; an upgrade goes where the version before it is.
InstallDir "$LOCALAPPDATA\Programs\Quenfold"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!include MUI2.nsh
!include LogicLib.nsh
!include /CHARSET=UTF8 "${FILES}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quenfold.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Quenfold"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Quenfold"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Quenfold Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (c) 2026 The Quenfold developers. MIT licence."
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "quenfold-${VERSION}-windows-x64-setup.exe"

; In silent mode there is no window to say why the run stopped: it is said on
; the standard error stream, when whoever started the run gave it one.
!macro TELL_SILENTLY text
  ${If} ${Silent}
    Push $0
    System::Call 'kernel32::GetStdHandle(i -12) p .r0'
    ${If} $0 P<> 0
    ${AndIf} $0 P<> -1
      FileWrite $0 "${text}$\r$\n"
    ${EndIf}
    Pop $0
  ${EndIf}
!macroend

; Whether quenfold.exe or ffmpeg.exe of $INSTDIR runs: their files cannot be
; replaced or removed while they do. The program may be closed and FFmpeg
; still converting what it was given. A process is known by its program file's
; identity, not by the path it was started by, which may be spelt otherwise
; (a short name, another drive letter for the same folder).
!macro DEFINE_FIND_RUNNING prefix
; The identity of the file or folder whose path is on the stack, as
; "volume:index", or "" when it cannot be read; replaces the path on the stack.
Function ${prefix}FileIdentity
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  ; FILE_READ_ATTRIBUTES, any sharing, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS (a folder too)
  System::Call 'kernel32::CreateFileW(w r0, i 0x80, i 7, p 0, i 3, i 0x02000000, p 0) p .r1'
  StrCpy $0 ""
  ${If} $1 P<> -1
    ; A BY_HANDLE_FILE_INFORMATION: 13 numbers, the volume's the 8th, the
    ; file index the last two.
    System::Alloc 52
    Pop $2
    System::Call 'kernel32::GetFileInformationByHandle(p r1, p r2) i .r3'
    ${If} $3 <> 0
      System::Call '*$2(i, i, i, i, i, i, i, i .r3, i, i, i, i .r4, i .r5)'
      StrCpy $0 "$3:$4:$5"
    ${EndIf}
    System::Free $2
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Leaves the path of the running one in $R0, or "".
Function ${prefix}FindRunning
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $R0 ""
  Push "$INSTDIR\quenfold.exe"
  Call ${prefix}FileIdentity
  Pop $4
  Push "$INSTDIR\ffmpeg.exe"
  Call ${prefix}FileIdentity
  Pop $5
  ; TH32CS_SNAPPROCESS
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'
  ${If} $0 P<> -1
  ${AndIf} "$4$5" != ""
    ; A PROCESSENTRY32W: 568 bytes on x64, the process id at 8.
    System::Alloc 568
    Pop $1
    System::Call '*$1(i 568)'
    System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
    ${DoWhile} $2 <> 0
      System::Call '*$1(i, i, i .r3)'
      ; PROCESS_QUERY_LIMITED_INFORMATION
      System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r3) p .r3'
      ${If} $3 P<> 0
        StrCpy $2 ""
        System::Call 'kernel32::QueryFullProcessImageNameW(p r3, i 0, w .r2, *i ${NSIS_MAX_STRLEN}) i'
        System::Call 'kernel32::CloseHandle(p r3)'
        Push $2
        Call ${prefix}FileIdentity
        Pop $3
        ${If} $3 != ""
          ${If} $3 == $4
          ${OrIf} $3 == $5
            StrCpy $R0 $2
            ${Break}
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
    ${Loop}
    System::Free $1
  ${EndIf}
  ${If} $0 P<> -1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_FIND_RUNNING ""
!insertmacro DEFINE_FIND_RUNNING "un."

; Asks to close the running program until it is closed; stops the run when the
; user gives up, and at once in silent mode.
!macro WAIT_UNTIL_CLOSED prefix action
  ${Do}
    Call ${prefix}FindRunning
    ${If} $R0 == ""
      ${Break}
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Quenfold is running from this folder ($R0). Close its window, and wait for a conversion it started to end, then choose Retry." /SD IDCANCEL IDCANCEL`
      ${Break}
    ${EndIf}
  ${Loop}
  ${If} $R0 != ""
    !insertmacro TELL_SILENTLY "Quenfold is not ${action}: $R0 is running. Close it and try again."
    SetErrorLevel 2
    Abort "Quenfold is not ${action}: $R0 is running."
  ${EndIf}
!macroend

Section "Quenfold"
  SectionIn RO
  SetShellVarContext current
  !insertmacro WAIT_UNTIL_CLOSED "" "installed"

  ; A version installed before, wherever it went, is removed by its own
  ; uninstaller first, so that none of its files stays behind. It runs in place
  ; (_?=) and is waited for.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
    DetailPrint "Removing the version installed in $0"
    ClearErrors
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 <> 0
      !insertmacro TELL_SILENTLY "Quenfold is not installed: the version in $0 could not be removed."
      SetErrorLevel 2
      Abort "The version installed in $0 could not be removed."
    ${EndIf}
    ; Its uninstaller, running, could not remove itself.
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
  ${EndIf}

  !insertmacro InstallFiles
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\Quenfold.lnk" "$INSTDIR\quenfold.exe" "" "$INSTDIR\quenfold.exe" 0

  ; What Settings > Apps (and Programs and Features) shows and runs.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quenfold"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quenfold.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as the key counts it: what the section's files take.
  SectionGetSize 0 $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer wrote, by the list it was built with, and nothing
; else: a file the user put in the folder (a part, a source) stays, and so
; does the folder then.
Section "Uninstall"
  SetShellVarContext current
  !insertmacro WAIT_UNTIL_CLOSED "un." "removed"
  ; The entry and the shortcut are this copy's only while the key names its
  ; folder, however either is spelt.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  Push $0
  Call un.FileIdentity
  Pop $0
  Push $INSTDIR
  Call un.FileIdentity
  Pop $1
  !insertmacro RemoveFiles
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ${If} $0 != ""
  ${AndIf} $0 == $1
    Delete "$SMPROGRAMS\Quenfold.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
