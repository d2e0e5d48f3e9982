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
// The program a shortcut starts; empty when it cannot be read.
Text ShortcutTarget(const Text& path);
// Whether the Startup folder holds the shortcut and it starts this copy.
bool StartupShortcutStartsThisCopy(const Text& exePath);
// Deletes the desktop and Startup shortcuts that start this copy (others of
// that name stay) and tells the shell.
void RemoveShortcutsOfThisCopy(const Text& exePath);

// Writes the association's registry entries, notifies the shell and tells the
// operator the outcome.
bool registerFileAssociation(const Text& appFolder, const Text& exePath, OperatorUi& ui);
// Deletes the association's keys that start this copy and tells the shell.
void removeFileAssociationOfThisCopy(const Text& exePath);

// The folder browser titled "选择联动目录", owned by `owner`, opened with
// `current` selected when there is one: the chosen folder's file-system path,
// "" when cancelled or not a file-system folder.
Text BrowseForLinkedFolder(HWND owner, const Text& current);

}  // namespace tramsel
