; The panel's installer for Windows: per machine (as an administrator, under Program Files) or
; per user (under the user's own programs folder), a Start-menu entry with the panel's icon, and
; an uninstaller that removes exactly what was installed, file by file. The operator's log files
; are never among those, wherever the operator chose to keep them.
;
;   cpack -G NSIS64 (in the build folder; NSIS.template.in hands over what is defined below), or
;   makensis -DVERSION=1.0.0 -DICON=<file.ico> -DFILES=<files.nsh> -DUNFILES=<unfiles.nsh>
;            -DOUTFILE=<setup.exe> quarvel-control.nsi
;
; The files: CPack's staged folder (the macros QUARVEL_FILES and QUARVEL_UNFILES), or lists
; that packaging/windows/file-lists writes from a folder (FILES and UNFILES), as the installer
; check does for the other versions it makes. On the way in every file into its folder; on the
; way out a Delete per file and an RMDir per folder, which removes the folder only if nothing
; else is left in it.
;
; Silent: `setup.exe /S` installs for all users when run as an administrator, else for the user
; (`/CurrentUser` or `/AllUsers` choose; `/Downgrade` lets it replace a newer version; `/D=folder`,
; last on the line, the folder, for either scope, kept for later upgrades as the folder page's
; choice is). The uninstaller takes /S too.
;
; For all users, the installer registers the event source "Quarvel-Control" of the Application
; log, with the program file as its message file, so that Event Viewer shows the panel's link
; events as text; the uninstall removes it. (Per user and from the zip the panel writes its events
; under the same source unregistered.)
;
; Before anything is changed, both refuse (with a message, silently with the exit code alone):
;   3  the panel is running from the folder concerned (its files cannot be replaced or removed);
;   4  Windows is older than Qt 6 supports (installer);
;   5  a newer version is installed and /Downgrade was not given (installer);
;   6  the panel is installed in the other scope (all users / this user): one at a time (installer);
;   7  the previous version could not be removed first (installer);
;   8  a file of the installation could not be removed (uninstaller): the panel was started after
;      the uninstaller, or another program holds the file. The uninstall stops there, before the
;      uninstall entry, the Start-menu entry and the uninstaller go, so it can be run again.
; An upgrade first runs the installed version's own uninstaller, so whatever that version put
; there and this one no longer ships goes too.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT "Quarvel-Control"
!define PUBLISHER "Quarvel"
!define EXE "Quarvel_Control.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define PRODUCT_KEY "Software\${PRODUCT}"
; The one contact the project gives; the uninstall entry shows it as the help and about links.
!define CONTACT "mailto:maintainers@quarvel.example"
; Qt 6 supports 64-bit Windows 10 from version 1809 (build 17763) on, and Windows 11.
!define MIN_BUILD 17763

!define EXIT_RUNNING 3
!define EXIT_OLD_WINDOWS 4
!define EXIT_DOWNGRADE 5
!define EXIT_OTHER_SCOPE 6
!define EXIT_OLD_VERSION_STAYED 7
!define EXIT_FILES_STAYED 8

!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\${PRODUCT}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${PRODUCT_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${PRODUCT_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallDir"
; The scope's own folder is set each time a scope is chosen: a folder given with /D= is put back.
!define MULTIUSER_INSTALLMODE_FUNCTION KeepCommandLineFolder
!define MULTIUSER_PAGE_CUSTOMFUNCTION_LEAVE ScopeChosen
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinVer.nsh
!include WordFunc.nsh

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsUser

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright © 2026 ${PUBLISHER}. All rights reserved."

!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var Refusal ; the message of a refusal, for RefuseWith
Var CommandLineFolder ; the folder /D= gave, empty without one

; Stops before anything was changed: the reason in a box (none when silent) and the exit code.
!macro RefuseWith CODE
    MessageBox MB_OK|MB_ICONSTOP "$Refusal" /SD IDOK
    SetErrorLevel ${CODE}
    Quit
!macroend

; PanelRunsIn FOLDER: sets $R9 to 1 when the panel runs from FOLDER, else to 0. Windows (and
; Wine) refuse to open a running program's file for writing; a panel that is not running leaves
; it writable, and opening it changes nothing in it.
!macro PanelRunsIn FOLDER
    StrCpy $R9 0
    ${If} ${FileExists} "${FOLDER}\${EXE}"
        ClearErrors
        FileOpen $R8 "${FOLDER}\${EXE}" a
        ${If} ${Errors}
            StrCpy $R9 1
        ${Else}
            FileClose $R8
        ${EndIf}
    ${EndIf}
!macroend

; RefuseWhileRunning FOLDER: waits for the operator to close the panel, or stops.
!macro RefuseWhileRunning FOLDER
    ${Do}
        !insertmacro PanelRunsIn "${FOLDER}"
        ${If} $R9 == 0
            ${Break}
        ${EndIf}
        StrCpy $Refusal "${PRODUCT} is running from ${FOLDER}, so its files cannot be changed.$\r$\n$\r$\nClose ${PRODUCT} (for every user signed in to this PC), then choose Retry."
        ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$Refusal" /SD IDCANCEL IDCANCEL`
            SetErrorLevel ${EXIT_RUNNING}
            Quit
        ${EndIf}
    ${Loop}
!macroend

Function .onInit
    ; (A 64-bit installer does not start on 32-bit Windows at all.)
    ${IfNot} ${AtLeastWin10}
    ${OrIfNot} ${AtLeastBuild} ${MIN_BUILD}
        StrCpy $Refusal "${PRODUCT} needs 64-bit Windows 10, version 1809 or later, or Windows 11.$\r$\n$\r$\nNothing was installed."
        !insertmacro RefuseWith ${EXIT_OLD_WINDOWS}
    ${EndIf}
    ; NSIS has put /D= into $INSTDIR before this (there is no InstallDir to put there otherwise);
    ; the multi-user set-up below would overwrite it with the scope's folder.
    StrCpy $CommandLineFolder $INSTDIR
    !insertmacro MULTIUSER_INIT
    ; Asked before the first page, not after Install was pressed; again if the scope page changes
    ; the scope (ScopeChosen).
    Call CheckScope
    Call CheckVersion
FunctionEnd

Function KeepCommandLineFolder
    ${If} $CommandLineFolder != ""
        StrCpy $INSTDIR $CommandLineFolder
    ${EndIf}
FunctionEnd

Function ScopeChosen
    Call CheckScope
    Call CheckVersion
FunctionEnd

; Whether the version installed in this scope is newer than this one: then only with consent
; (interactive) or /Downgrade (silent).
Function CheckVersion
    ReadRegStr $0 SHCTX "${UNINST_KEY}" "DisplayVersion"
    ${If} $0 == ""
        Return
    ${EndIf}
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 != 1 ; not newer
        Return
    ${EndIf}
    ${GetParameters} $2
    ClearErrors
    ${GetOptions} $2 "/Downgrade" $3
    ${IfNot} ${Errors}
        Return
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "${PRODUCT} $0 is installed, which is newer than this ${VERSION}.$\r$\n$\r$\nReplace it with the older ${VERSION}?" /SD IDNO IDYES`
        SetErrorLevel ${EXIT_DOWNGRADE}
        Quit
    ${EndIf}
FunctionEnd

; One scope at a time: two installs would be two identical entries in Apps and in the Start menu.
Function CheckScope
    ${If} $MultiUser.InstallMode == "AllUsers"
        ReadRegStr $0 HKCU "${UNINST_KEY}" "DisplayVersion"
        StrCpy $1 "for you alone"
        StrCpy $2 "for all users"
    ${Else}
        ReadRegStr $0 HKLM "${UNINST_KEY}" "DisplayVersion"
        StrCpy $1 "for all users"
        StrCpy $2 "for you alone"
    ${EndIf}
    ${If} $0 != ""
        StrCpy $Refusal "${PRODUCT} $0 is already installed $1. Uninstall it first (Settings › Apps), or install this version $1 too.$\r$\n$\r$\nNothing was installed $2."
        !insertmacro RefuseWith ${EXIT_OTHER_SCOPE}
    ${EndIf}
FunctionEnd

; The installed version's own uninstaller, run in its folder and waited for, removes what that
; version put there (which this one may no longer ship). It keeps its own file, which this
; version replaces.
Function RemovePreviousVersion
    ReadRegStr $0 SHCTX "${UNINST_KEY}" "InstallLocation"
    ${If} $0 == ""
    ${OrIfNot} ${FileExists} "$0\${UNINSTALLER}"
        Return
    ${EndIf}
    !insertmacro RefuseWhileRunning "$0"
    DetailPrint "Removing the installed version from $0"
    ClearErrors
    ExecWait '"$0\${UNINSTALLER}" /S /$MultiUser.InstallMode /Upgrade _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
        StrCpy $Refusal "The installed version of ${PRODUCT} in $0 could not be removed (its uninstaller ended with $1).$\r$\n$\r$\nNothing was installed."
        !insertmacro RefuseWith ${EXIT_OLD_VERSION_STAYED}
    ${EndIf}
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
FunctionEnd

; "Start now" on the Finish page: an installer run as administrator would start the panel with
; its own administrator token (mapped network drives unseen, log files owned by the
; administrators). The running desktop (Explorer) starts it instead, as the signed-in user.
Function StartAsUser
    ${If} $MultiUser.Privileges == "Admin"
    ${OrIf} $MultiUser.Privileges == "Power"
        Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE}"'
    ${Else}
        Exec '"$INSTDIR\${EXE}"'
    ${EndIf}
FunctionEnd

; The folders this installation makes above its own (e.g. "C:\Lab Apps" for /D=C:\Lab Apps\QC):
; the highest of them in $0, empty when the program folder's parent is there already. Kept in
; the registry so that the uninstall removes them again once they are empty.
Function CreatedParents
    StrCpy $0 ""
    ${GetParent} "$INSTDIR" $1
    ${Do}
        ${If} $1 == ""
        ${OrIf} ${FileExists} "$1\*.*"
            ${Break}
        ${EndIf}
        StrCpy $0 $1
        ${GetParent} "$1" $1
    ${Loop}
FunctionEnd

Section "${PRODUCT}"
    !insertmacro RefuseWhileRunning "$INSTDIR"
    ; An upgrade in the same folder keeps what the first installation made.
    ReadRegStr $R0 SHCTX "${PRODUCT_KEY}" "CreatedParents"
    ReadRegStr $R1 SHCTX "${PRODUCT_KEY}" "InstallDir"
    ${If} $R1 != $INSTDIR
        Call CreatedParents
        StrCpy $R0 $0
    ${EndIf}
    Call RemovePreviousVersion

    !ifdef FILES
        !include "${FILES}"
    !else
        !insertmacro QUARVEL_FILES
    !endif
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    ; The entry starts the panel in its own folder, with the icon the program file carries.
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
    WriteRegStr SHCTX "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
    WriteRegStr SHCTX "${PRODUCT_KEY}" "InstallMode" "$MultiUser.InstallMode"
    ${If} $R0 != ""
        WriteRegStr SHCTX "${PRODUCT_KEY}" "CreatedParents" "$R0"
    ${EndIf}
    ; Only the machine's log can have a registered source, and only an administrator writes it.
    ${If} $MultiUser.InstallMode == "AllUsers"
        WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\${EXE}"
        ; Errors, warnings and information (EVENTLOG_ERROR_TYPE | _WARNING_TYPE | _INFORMATION_TYPE).
        WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" 7
    ${EndIf}
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
    WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINST_KEY}" "HelpLink" "${CONTACT}"
    WriteRegStr SHCTX "${UNINST_KEY}" "URLInfoAbout" "${CONTACT}"
    ; Run in its folder (_?=), the uninstaller can say why it refuses in its exit code; it then
    ; hands the removal over to a copy of itself, which can remove the uninstaller too.
    WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode _?=$INSTDIR'
    WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode /S _?=$INSTDIR'
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
    ; In KiB, as Apps shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
    !insertmacro RefuseWhileRunning "$INSTDIR"
    ; Run in its own folder (the registry's uninstall strings, or an upgrade), the uninstaller
    ; cannot remove its own file. For an upgrade that is as it should be (the new version
    ; replaces it); otherwise the removal is handed over to a copy that Windows' usual way of
    ; starting an uninstaller makes in the temporary folder.
    ${GetParameters} $0
    ClearErrors
    ${un.GetOptions} $0 "/Upgrade" $1
    ${If} ${Errors}
    ${AndIf} $EXEDIR == $INSTDIR
        ${If} ${Silent}
            StrCpy $1 "/S"
        ${Else}
            StrCpy $1 ""
        ${EndIf}
        Exec '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode $1'
        SetErrorLevel 0 ; a Quit from here would otherwise say "aborted"
        Quit
    ${EndIf}
FunctionEnd

; StopUnlessRemoved TEXT: when a Delete since the last ClearErrors failed, the uninstall stops
; here, with TEXT and the folder in a box (none when silent) and status 8, before the entry,
; the Start-menu entry and the uninstaller go: the installation can still be removed later.
!macro StopUnlessRemoved TEXT
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "${TEXT}$\r$\n$\r$\n${PRODUCT} stays installed in $INSTDIR, with its entry in Settings › Apps: uninstall it again once nothing uses its files." /SD IDOK
        SetErrorLevel ${EXIT_FILES_STAYED}
        Quit
    ${EndIf}
!macroend

Section "Uninstall"
    ; The panel may have been started since the uninstaller was (its confirm page waits as long
    ; as the operator likes): asked again here, where the files go. The program file first: while
    ; the panel runs it cannot be removed, and then nothing else has gone yet.
    !insertmacro PanelRunsIn "$INSTDIR"
    ${If} $R9 == 1
        SetErrors
        !insertmacro StopUnlessRemoved "${PRODUCT} is running from $INSTDIR, so its files cannot be removed. Nothing was removed."
    ${EndIf}
    ClearErrors
    Delete "$INSTDIR\${EXE}"
    !insertmacro StopUnlessRemoved "$INSTDIR\${EXE} could not be removed: a program is using it. Nothing was removed."
    ; Only what the installer put there, file by file, and a folder only once it is empty: a
    ; folder the operator also keeps other files in (log files among them) keeps them, and stays.
    !ifdef UNFILES
        !include "${UNFILES}"
    !else
        !insertmacro QUARVEL_UNFILES
    !endif
    !insertmacro StopUnlessRemoved "Some of the files in $INSTDIR could not be removed: a program is using them."
    ; The event source only where this installation registered it (an upgrade writes it again).
    ${If} $MultiUser.InstallMode == "AllUsers"
        ReadRegStr $0 HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile"
        ${If} $0 == "$INSTDIR\${EXE}"
            DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
        ${EndIf}
    ${EndIf}
    ReadRegStr $1 SHCTX "${PRODUCT_KEY}" "CreatedParents"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    ; The folders above that the installation made, each once it is empty, up to the highest.
    ${If} $1 != ""
        StrCpy $2 "$INSTDIR"
        ${Do}
            ${un.GetParent} "$2" $2
            StrLen $3 "$1"
            StrCpy $4 "$2" $3
            ${If} $2 == ""
            ${OrIf} $4 != $1
                ${Break}
            ${EndIf}
            RMDir "$2"
            ${If} $2 == $1
                ${Break}
            ${EndIf}
        ${Loop}
    ${EndIf}
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey SHCTX "${UNINST_KEY}"
    DeleteRegKey SHCTX "${PRODUCT_KEY}"
    Call un.LeaveTemporaryCopy
SectionEnd

; Started without _?= (as un.onInit hands over), NSIS runs a copy of the uninstaller from a
; folder of its own in the temporary folder (%TEMP%\~nsuN.tmp\Un.exe), which cannot remove its
; own file while it runs. NSIS marks both for removal when Windows next starts, but the folder
; before the file, so that the folder, still holding the file then, stays behind empty. Marked
; once more here, after the file, it goes too. Only that folder: a copy run from anywhere else
; (with _?=) leaves its folder alone.
Function un.LeaveTemporaryCopy
    ${un.GetParent} "$EXEDIR" $0
    ${un.GetFileName} "$EXEDIR" $1
    StrCpy $2 $1 4
    StrCpy $3 $1 "" -4
    ${If} $0 == $TEMP
    ${AndIf} $2 == "~nsu"
    ${AndIf} $3 == ".tmp"
        Delete /REBOOTOK "$EXEPATH"
        RMDir /REBOOTOK "$EXEDIR"
    ${EndIf}
FunctionEnd
