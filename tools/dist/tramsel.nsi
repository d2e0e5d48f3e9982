; The installer of Vorlane 3BTramsel. make_dist.py passes VERSION,
; VERSION_MAJOR, VERSION_MINOR, LISTS (the folder of the generated file
; lists), ICON, SHELL_SETUP (the helper that makes and removes the shortcuts
; and the association with the program's own code) and OUTFILE.
;
; It installs for the current user into a folder that user can write, because
; the program keeps its configuration, Vorlane.cfg, beside itself. Neither the
; installer nor the uninstaller touches that file: a reinstall finds the
; shop's settings and machines as they were.

; A 64-bit installer for the 64-bit program.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define PRODUCT "Vorlane 3BTramsel"
!define PUBLISHER "Vorlane 线切割软件"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlane3BTramsel"
; The main window's caption, which a running program is found by.
!define MAIN_TITLE "@Vorlane 3BTramsel(在线版)-Halvercot"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}, 2026"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$(FinishTitle)"
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tramsel.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$(UnFinishTitle)"
!define MUI_FINISHPAGE_TEXT "$(UnFinishText)"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString ProgramRunning ${LANG_SIMPCHINESE} "${PRODUCT} 正在运行。$\r$\n请先关闭它(也包括任务栏通知区域中的图标),再点“重试”。"
LangString ProgramRunning ${LANG_ENGLISH} "${PRODUCT} is running.$\r$\nClose it (its icon in the notification area too), then press Retry."
LangString SectionProgram ${LANG_SIMPCHINESE} "程序文件"
LangString SectionProgram ${LANG_ENGLISH} "Program files"
LangString SectionStartMenu ${LANG_SIMPCHINESE} "开始菜单快捷方式"
LangString SectionStartMenu ${LANG_ENGLISH} "Start menu entry"
LangString SectionDesktop ${LANG_SIMPCHINESE} "桌面快捷方式"
LangString SectionDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString SectionAssociate ${LANG_SIMPCHINESE} "关联 .3b 文件"
LangString SectionAssociate ${LANG_ENGLISH} "Associate .3b files"
LangString DescProgram ${LANG_SIMPCHINESE} "程序、命令行工具、示例代码和操作说明。"
LangString DescProgram ${LANG_ENGLISH} "The program, the command-line tool, the sample program and the operator guide."
LangString DescStartMenu ${LANG_SIMPCHINESE} "开始菜单中的程序、操作说明和卸载快捷方式。"
LangString DescStartMenu ${LANG_ENGLISH} "Start-menu entries for the program, the operator guide and the uninstaller."
LangString DescDesktop ${LANG_SIMPCHINESE} "桌面上的本程序快捷方式,与“系统设定”中“创建”按钮建立的相同。"
LangString DescDesktop ${LANG_ENGLISH} "A shortcut to the program on the desktop, the one the settings' button “创建” makes."
LangString DescAssociate ${LANG_SIMPCHINESE} "双击 .3b 文件时用本程序打开,与“系统设定”中“立即关联”相同。"
LangString DescAssociate ${LANG_ENGLISH} "Double-clicking a .3b file opens it in the program, as the settings' button “立即关联” makes it."
LangString GuideLink ${LANG_SIMPCHINESE} "操作说明"
LangString GuideLink ${LANG_ENGLISH} "Operator guide"
LangString UninstallLink ${LANG_SIMPCHINESE} "卸载 ${PRODUCT}"
LangString UninstallLink ${LANG_ENGLISH} "Uninstall ${PRODUCT}"
LangString FinishTitle ${LANG_SIMPCHINESE} "${PRODUCT} 已安装"
LangString FinishTitle ${LANG_ENGLISH} "${PRODUCT} is installed"
LangString FinishText ${LANG_SIMPCHINESE} "程序已安装到:$\r$\n$INSTDIR$\r$\n$\r$\n配置文件 Vorlane.cfg 保存在程序旁边。安装程序不会改动它:重新安装时,原有的系统设定和机台配置全部保留。"
LangString FinishText ${LANG_ENGLISH} "The program is installed in:$\r$\n$INSTDIR$\r$\n$\r$\nIts configuration, Vorlane.cfg, lives beside it. The installer never changes that file: a reinstall keeps every setting and machine."
LangString UnFinishTitle ${LANG_SIMPCHINESE} "${PRODUCT} 已卸载"
LangString UnFinishTitle ${LANG_ENGLISH} "${PRODUCT} is uninstalled"
LangString UnFinishText ${LANG_SIMPCHINESE} "程序文件、开始菜单快捷方式,以及启动本程序的桌面快捷方式、开机自启动快捷方式和 .3b 文件关联已删除。$\r$\n$\r$\n配置文件 Vorlane.cfg 和您自己保存的代码文件已保留在:$\r$\n$INSTDIR$\r$\n再次安装到同一文件夹时,系统设定和机台配置仍然有效;不再需要时可以手动删除该文件夹。"
LangString UnFinishText ${LANG_ENGLISH} "The program files, the Start menu entry, and the desktop and Startup shortcuts and the .3b association that start this program are removed.$\r$\n$\r$\nThe configuration Vorlane.cfg and your own code files are kept in:$\r$\n$INSTDIR$\r$\nInstalling into the same folder again brings back every setting and machine; delete the folder by hand when it is no longer needed."

; Files of a running program cannot be replaced or deleted: a half-replaced
; program folder would be worse than none. A silent run gives up at once.
!macro REFUSE_WHILE_RUNNING
  retry:
    FindWindow $0 "#32770" "${MAIN_TITLE}"
    StrCmp $0 0 done
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" /SD IDCANCEL IDRETRY retry
    Abort
  done:
!macroend

; The shell actions run the helper, which the installer and the uninstaller
; each carry: the shortcut and the association are exactly what the program
; makes, and the uninstaller removes only those that start this copy.
!define SHELL_SETUP_EXE "$PLUGINSDIR\tramsel-shell-setup.exe"
; " --silent" in a silent run: a failure then shows no message.
Var ShellSetupQuiet

!macro UNPACK_SHELL_SETUP
  InitPluginsDir
  File "/oname=${SHELL_SETUP_EXE}" "${SHELL_SETUP}"
!macroend

Section "$(SectionProgram)" SecProgram
  SectionIn RO
  !include "${LISTS}\install_files.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tramsel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "$(SectionStartMenu)" SecStartMenu
  SetShellVarContext current
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\Tramsel.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(GuideLink).lnk" "$INSTDIR\guide\operator-guide.html"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(UninstallLink).lnk" "$INSTDIR\uninstall.exe"
SectionEnd

; Ticked on the components page; /NODESKTOP and /NOASSOCIATE leave them out
; of a silent install.
Section "$(SectionDesktop)" SecDesktop
  ExecWait '"${SHELL_SETUP_EXE}" add "$INSTDIR\Tramsel.exe" --desktop$ShellSetupQuiet'
SectionEnd

Section "$(SectionAssociate)" SecAssociate
  ExecWait '"${SHELL_SETUP_EXE}" add "$INSTDIR\Tramsel.exe" --associate$ShellSetupQuiet'
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(DescProgram)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecStartMenu} "$(DescStartMenu)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "$(DescDesktop)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAssociate} "$(DescAssociate)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  !insertmacro REFUSE_WHILE_RUNNING
  !insertmacro UNPACK_SHELL_SETUP
  ${If} ${Silent}
    StrCpy $ShellSetupQuiet " --silent"
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NODESKTOP" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/NOASSOCIATE" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecAssociate}
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro REFUSE_WHILE_RUNNING
FunctionEnd

Section "Uninstall"
  ; The desktop and Startup shortcuts and the association, where they start
  ; this copy; those of other copies and programs stay.
  !insertmacro UNPACK_SHELL_SETUP
  ExecWait '"${SHELL_SETUP_EXE}" remove "$INSTDIR\Tramsel.exe"'
  !include "${LISTS}\uninstall_files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when nothing of the shop's is left in it (Vorlane.cfg stays).
  RMDir "$INSTDIR"
  SetShellVarContext current
  ; Both languages' shortcut names: the entry may come from an install in either.
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\操作说明.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Operator guide.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
