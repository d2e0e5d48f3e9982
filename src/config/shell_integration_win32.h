// The shell actions of the settings and of a first start: shortcuts to the
// program on the desktop and in the Startup folder, the .3b file association
// and the folder browser for the linked folder.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "common/operator_ui.h"
#include "common/text.h"

namespace tramsel {

// The shortcut's path in a special folder (CSIDL_DESKTOP, CSIDL_STARTUP);
// empty when the shell knows no such folder.
Text ShortcutPath(int folderId);

// Creates or overwrites the shortcut to exePath in the special folder. When it
// cannot be written, says so (with the path) and answers false.
bool createShortcut(int folderId, const Text& exePath, OperatorUi& ui);
void removeStartupShortcut();
bool StartupShortcutExists();

// Writes the association's registry entries, notifies the shell and tells the
// operator the outcome.
bool registerFileAssociation(const Text& appFolder, const Text& exePath, OperatorUi& ui);

// The folder browser titled "选择联动目录", owned by `owner`: the chosen
// folder's file-system path, "" when cancelled or not a file-system folder.
Text BrowseForLinkedFolder(HWND owner);

}  // namespace tramsel
