// The rules of the system settings dialog and of the shell actions behind it:
// which setting each option changes, the linked folder's checks and the
// registry entries of the .3b file association. The shell itself is reached
// through ShellRegistry.
#pragma once

#include <vector>

#include "common/operator_ui.h"
#include "common/text.h"
#include "config/app_settings.h"

namespace tramsel {

// The dialog's check boxes and lists, each bound to one setting.
enum class SettingsOption { ChangeMonDir, AutoDown, AutoDownAsk, LineCounterType, JumpCodeProcessType };

int OptionValue(const AppSettings& settings, SettingsOption option);
// A check box's state (0, 1) or a list's item index.
void SetOption(AppSettings& settings, SettingsOption option, int value);
// The item a two-item list shows for a value: -1 (no selection) outside them.
int ListItemFor(int value);

// The operator's choice in the folder browser ("" when cancelled or not a
// file-system folder). A drive root is refused. When accepted, monitorDir is
// the folder and true is answered; otherwise the refusal has been shown.
bool AcceptLinkedFolder(const Text& folder, AppSettings& settings, OperatorUi& ui);

// Shortcut file name, appended to a special folder's path, and description.
inline constexpr TextView kShortcutFileName = u"\\@Vorlane 3BTramsel.lnk";
inline constexpr TextView kShortcutDescription = u"一种3B代码专用传输处理程序";

// One default value of a key under the classes root.
struct ClassesWrite {
  Text key;
  Text value;
  bool expandable;
};

// The writes of the association, in order: the same five for the type key
// "3b_auto_file", then for ".3b" itself, so that after both ".3b" holds the
// description and both keys carry the icon and the open and print commands.
std::vector<ClassesWrite> FileAssociationWrites(const Text& appFolder, const Text& exePath);

class ShellRegistry {
 public:
  virtual ~ShellRegistry() = default;
  // Creates the key if missing and sets its default value; false when refused.
  // userClasses: under the current user's classes (Software\Classes) rather
  // than the classes root.
  virtual bool WriteClassesValue(const ClassesWrite& write, bool userClasses) = 0;
  // Tells the shell that associations and icons changed.
  virtual void NotifyAssociationChanged() = 0;
};

// Writes the association, each write under the classes root or, where that is
// refused (a user without administrator rights), under the user's classes,
// which the classes root shows that user. Notifies the shell and tells the
// operator whether it worked; answers it.
bool RegisterFileAssociation(ShellRegistry& registry, const Text& appFolder, const Text& exePath,
                             OperatorUi& ui);

}  // namespace tramsel
