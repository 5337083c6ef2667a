; The Windows installer: the files of the zip, installed for the user who
; runs it, with bin\ added to that user's PATH, the guide and the uninstaller
; in the Start menu, and an entry in Apps (Add/Remove Programs).
;
; scripts/build-windows.sh makes it with makensis from the unpacked zip:
;   makensis -DVERSION=0.1.0 -DSTAGE=DIR -DOUTFILE=FILE -DSIZE_KB=N brivano.nsi
; where DIR holds files\ (the zip's contents), install.nsh and uninstall.nsh
; (the lists of those files, made from the same unpacking).
;
; Per user rather than in Program Files: the PATH the programs are added to
; is the user's (HKCU\Environment), so the install, its Start menu entries
; and its uninstall entry live in the same user's profile and registry. An
; install in Program Files needs an administrator, whose HKCU is not the
; user's when someone else types the password, and would leave the other
; users of the machine with programs on disk but not on their PATH, and an
; uninstall by one of them with a stale entry in the first one's PATH.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS all

!include MUI2.nsh
!include LogicLib.nsh
!include WinMessages.nsh

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brivano"
!define ENV_KEY "Environment"

Name "Brivano ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Brivano"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}/files/doc/licenses/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\doc\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show README.txt (how to find the adapter's COM port)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Brivano"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Brivano ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "The Brivano authors, MIT licence"

; PathWithout: $R0 a PATH value, $R1 a folder; gives $R2, the value without
; every entry naming that folder (without regard to case or a trailing
; backslash), the other entries kept as they are, and $R3 "1" if there was
; one, else "".
!macro PATH_WITHOUT UN
Function ${UN}PathWithout
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $R2 ""
  StrCpy $R3 ""
  StrCpy $0 0     ; where in $R0
  StrCpy $2 ""    ; the entry read so far
  StrCpy $3 ""    ; "1" once an entry is kept
  ${Do}
    StrCpy $1 $R0 1 $0
    ${If} $1 == ";"
    ${OrIf} $1 == ""
      ${If} $2 == $R1
      ${OrIf} $2 == "$R1\"
        StrCpy $R3 1
      ${ElseIf} $3 == ""
        StrCpy $R2 $2
        StrCpy $3 1
      ${Else}
        StrCpy $R2 "$R2;$2"
      ${EndIf}
      StrCpy $2 ""
      ${If} $1 == ""
        ${Break}
      ${EndIf}
    ${Else}
      StrCpy $2 "$2$1"
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; ReadUserPath: $R0 the user's PATH value and $R4 "ok"; "none" if there is
; no such value; "unreadable" if there is one NSIS cannot hold whole (longer
; than its strings, or not text), which must then be left alone: written
; back cut short it would lose the user's other entries.
Function ${UN}ReadUserPath
  Push $0
  Push $1
  ClearErrors
  ReadRegStr $R0 HKCU "${ENV_KEY}" "Path"
  ${IfNot} ${Errors}
    ; With its terminating zero, a value that filled the buffer may have been cut.
    StrLen $0 $R0
    IntOp $0 $0 + 1
    ${If} $0 < ${NSIS_MAX_STRLEN}
      StrCpy $R4 "ok"
    ${Else}
      StrCpy $R4 "unreadable"
    ${EndIf}
  ${Else}
    ; An error is both "no value" and "a value too long or not text".
    StrCpy $R4 "none"
    StrCpy $0 0
    ${Do}
      ClearErrors
      EnumRegValue $1 HKCU "${ENV_KEY}" $0
      ${If} ${Errors}
      ${OrIf} $1 == ""
        ${Break}
      ${EndIf}
      ${If} $1 == "Path"
        StrCpy $R4 "unreadable"
        ${Break}
      ${EndIf}
      IntOp $0 $0 + 1
    ${Loop}
    StrCpy $R0 ""
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Tells running programs (Explorer, so consoles opened from now on) that
; the environment changed.
Function ${UN}AnnounceEnvironment
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd
!macroend
!insertmacro PATH_WITHOUT ""
!insertmacro PATH_WITHOUT "un."

Section "Brivano"
  ; An earlier install (of this version or another, here or elsewhere) is
  ; taken away first by its own uninstaller, so no file it had and this one
  ; has not stays behind, nor its PATH entry.
  ClearErrors
  ReadRegStr $0 HKCU "${UNINST_KEY}" "InstallLocation"
  ${IfNot} ${Errors}
  ${AndIf} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "Removing the earlier install in $0"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  !include "${STAGE}/install.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Brivano"
  ; Notepad opens the guide on every Windows, whatever opens .md files.
  CreateShortcut "$SMPROGRAMS\Brivano\Brivano guide.lnk" "$WINDIR\notepad.exe" '"$INSTDIR\doc\guide.md"' \
    "" "" SW_SHOWNORMAL "" "The Brivano user guide"
  CreateShortcut "$SMPROGRAMS\Brivano\Uninstall Brivano.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "Brivano ${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "The Brivano authors"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1

  ; bin\ at the end of the user's PATH, once.
  Call ReadUserPath
  StrCpy $R1 "$INSTDIR\bin"
  ${If} $R4 == "unreadable"
    DetailPrint "Your PATH was left as it is: it is too long to change safely"
    MessageBox MB_ICONEXCLAMATION|MB_OK "Your PATH is too long for this installer to change safely, so it was left \
      as it is. To run the programs by name, add$\r$\n$\r$\n$R1$\r$\n$\r$\nto it yourself (Settings, \
      $\"Edit environment variables for your account$\")." /SD IDOK
  ${Else}
    Call PathWithout
    ${If} $R3 == "1"
      DetailPrint "$R1 is on your PATH already"
    ${Else}
      StrLen $0 $R0
      StrLen $1 $R1
      IntOp $0 $0 + $1
      IntOp $0 $0 + 2
      ${If} $0 >= ${NSIS_MAX_STRLEN}
        DetailPrint "Your PATH was left as it is: it is too long to change safely"
        MessageBox MB_ICONEXCLAMATION|MB_OK "Your PATH would be too long for this installer to change safely, so \
          it was left as it is. To run the programs by name, add$\r$\n$\r$\n$R1$\r$\n$\r$\nto it yourself." /SD IDOK
      ${Else}
        ${If} $R0 == ""
          StrCpy $R0 $R1
        ${ElseIf} $R0 == ";"
          StrCpy $R0 $R1
        ${Else}
          StrCpy $0 $R0 1 -1
          ${If} $0 == ";"
            StrCpy $R0 "$R0$R1"
          ${Else}
            StrCpy $R0 "$R0;$R1"
          ${EndIf}
        ${EndIf}
        ; REG_EXPAND_SZ, as Windows keeps it: entries such as %USERPROFILE%\bin go on working.
        WriteRegExpandStr HKCU "${ENV_KEY}" "Path" $R0
        DetailPrint "Added $R1 to your PATH (for consoles opened from now on)"
        Call AnnounceEnvironment
      ${EndIf}
    ${EndIf}
  ${EndIf}
SectionEnd

Section "Uninstall"
  ; Only the files the installer put, and their folders once empty: what
  ; the user keeps in the install folder stays.
  !include "${STAGE}/uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Brivano\Brivano guide.lnk"
  Delete "$SMPROGRAMS\Brivano\Uninstall Brivano.lnk"
  RMDir "$SMPROGRAMS\Brivano"

  Call un.ReadUserPath
  StrCpy $R1 "$INSTDIR\bin"
  ${If} $R4 == "unreadable"
    DetailPrint "Your PATH was left as it is: it is too long to change safely"
    MessageBox MB_ICONEXCLAMATION|MB_OK "Your PATH is too long for this uninstaller to change safely, so it was \
      left as it is; remove$\r$\n$\r$\n$R1$\r$\n$\r$\nfrom it yourself." /SD IDOK
  ${ElseIf} $R4 == "ok"
    Call un.PathWithout
    ${If} $R3 == "1"
      ${If} $R2 == ""
        DeleteRegValue HKCU "${ENV_KEY}" "Path"
      ${Else}
        WriteRegExpandStr HKCU "${ENV_KEY}" "Path" $R2
      ${EndIf}
      DetailPrint "Removed $R1 from your PATH"
      Call un.AnnounceEnvironment
    ${EndIf}
  ${EndIf}

  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
