// The rules of the system settings dialog and of the shell actions behind it:
// which setting each option changes, the linked folder's checks and the
// registry entries of the .3b file association. The shell itself is reached
// through ShellRegistry.
#pragma once

#include <optional>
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

// Where a key of the association lives: the classes root, or the current
// user's classes (HKEY_CURRENT_USER\Software\Classes), which the classes root
// shows that user.
enum class ClassesHive { ClassesRoot, UserClasses };

// The association's command for open and print: the program's path quoted,
// so that Windows hands it over as one argument whatever its folder, then the
// file.
Text AssociationCommand(const Text& exePath);

// The writes of the association, in order: the same five for the type key
// "3b_auto_file", then for ".3b" itself, so that after both ".3b" holds the
// description and both keys carry the icon and the open and print commands.
std::vector<ClassesWrite> FileAssociationWrites(const Text& appFolder, const Text& exePath);

// Whether a path names this copy's program. Windows paths ignore the case of
// their letters; only A to Z are folded here, so a path that differs in the
// case of another letter counts as another program (and is left alone).
bool IsThisCopy(TextView path, TextView exePath);

// Whether a command (an association's open command) starts this copy: the
// program Windows starts for it is exePath, quoted or not.
bool CommandStartsThisCopy(TextView command, TextView exePath);

class ShellRegistry {
 public:
  virtual ~ShellRegistry() = default;
  // Creates the key if missing and sets its default value; false when refused.
  virtual bool WriteClassesValue(const ClassesWrite& write, ClassesHive hive) = 0;
  // The key's default value; nothing when the key or its value is missing.
  virtual std::optional<Text> ReadClassesValue(const Text& key, ClassesHive hive) = 0;
  // Deletes the key with everything under it; a failure is ignored.
  virtual void DeleteClassesKey(const Text& key, ClassesHive hive) = 0;
  // Tells the shell that associations and icons changed.
  virtual void NotifyAssociationChanged() = 0;
};

// Writes the association, each write under the classes root or, where that is
// refused (a user without administrator rights), under the user's classes.
// Notifies the shell and tells the operator whether it worked; answers it.
bool RegisterFileAssociation(ShellRegistry& registry, const Text& appFolder, const Text& exePath,
                             OperatorUi& ui);

// Deletes "3b_auto_file" and ".3b", under the user's classes and then under
// the classes root, where their open command starts this copy; keys that
// start another copy or program stay. Notifies the shell when it deleted any
// and answers whether it did.
bool RemoveFileAssociationOfThisCopy(ShellRegistry& registry, const Text& exePath);

}  // namespace tramsel
