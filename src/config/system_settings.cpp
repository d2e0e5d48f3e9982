/*
 * Holds the platform-independent rules behind the settings dialog: mapping each option to an
 * AppSettings field, checking the linked folder, building the association's registry writes and
 * deciding which keys belong to this copy. The registry is reached only through ShellRegistry, so
 * registration and removal work on any implementation of it. Registration writes what
 * FileAssociationWrites lists; removal reads each open command and tests it with
 * CommandStartsThisCopy, which ends in IsThisCopy.
 */
#include "config/system_settings.h"

namespace tramsel {

int OptionValue(const AppSettings& settings, SettingsOption option) {
  switch (option) {
    case SettingsOption::ChangeMonDir:
      return settings.changeMonDir ? 1 : 0;
    case SettingsOption::AutoDown:
      return settings.autoDown ? 1 : 0;
    case SettingsOption::AutoDownAsk:
      return settings.autoDownAsk;
    case SettingsOption::LineCounterType:
      return settings.lineCounterType;
    case SettingsOption::JumpCodeProcessType:
      return settings.jumpCodeProcessType;
  }
  // Reached only for a value outside the enum.
  return 0;
}

void SetOption(AppSettings& settings, SettingsOption option, int value) {
  switch (option) {
    case SettingsOption::ChangeMonDir:
      settings.changeMonDir = value != 0;
      break;
    case SettingsOption::AutoDown:
      settings.autoDown = value != 0;
      break;
    case SettingsOption::AutoDownAsk:
      // Stored as 0 or 1 whatever was passed: 5 gives 1.
      settings.autoDownAsk = value != 0 ? 1 : 0;
      break;
    case SettingsOption::LineCounterType:
      settings.lineCounterType = value;
      break;
    case SettingsOption::JumpCodeProcessType:
      settings.jumpCodeProcessType = value;
      break;
  }
}

// For example 1 gives 1, 2 gives -1.
int ListItemFor(int value) { return value == 0 || value == 1 ? value : -1; }

bool AcceptLinkedFolder(const Text& folder, AppSettings& settings, OperatorUi& ui) {
  if (folder.empty()) {
    ui.ShowCaptionedMessage(u"错误", u"没有选择文件夹!");
    return false;
  }
  // Three characters or fewer, such as "C:\", is a root; "C:\A" (4) passes.
  if (folder.size() <= 3) {
    ui.ShowCaptionedMessage(u"错误", u"联动目录不能不能是硬盘根目录!");
    return false;
  }
  settings.monitorDir = folder;
  return true;
}

// For C:\P\t.exe this gives "C:\P\t.exe" "%1", both quoted; the shell puts the file's path in
// place of %1.
Text AssociationCommand(const Text& exePath) { return u"\"" + exePath + u"\" \"%1\""; }

std::vector<ClassesWrite> FileAssociationWrites(const Text& appFolder, const Text& exePath) {
  const Text icon = appFolder + u"\\lib\\3b.ico";
  const Text command = AssociationCommand(exePath);
  std::vector<ClassesWrite> writes;
  // Each iteration's first write sets .3b's default to the key, so the description written in the
  // second iteration is what .3b keeps.
  for (const Text key : {u"3b_auto_file", u".3b"}) {
    writes.push_back({u".3b", key, false});
    writes.push_back({key, u"@Vorlane Tramsel源文件", false});
    writes.push_back({key + u"\\DefaultIcon", icon, true});
    writes.push_back({key + u"\\shell\\open\\command", command, true});
    writes.push_back({key + u"\\shell\\print\\command", command, true});
  }
  return writes;
}

// An empty path never matches, so an unreadable shortcut target never counts as this copy.
bool IsThisCopy(TextView path, TextView exePath) { return !path.empty() && UpperAscii(path) == UpperAscii(exePath); }

bool CommandStartsThisCopy(TextView command, TextView exePath) {
  // A quoted program ends at the closing quote.
  if (command.starts_with(u'"')) return IsThisCopy(command.substr(1, command.find(u'"', 1) - 1), exePath);
  // An unquoted one with blanks in its path is looked for by Windows word by
  // word, so the command starts exePath when it begins with it as a whole word.
  if (command.size() > exePath.size() && command[exePath.size()] != u' ' && command[exePath.size()] != u'\t') {
    // With exePath C:\A\b.exe, a command beginning "C:\A\b.exex" names another program.
    return false;
  }
  return IsThisCopy(command.substr(0, exePath.size()), exePath);
}

bool RegisterFileAssociation(ShellRegistry& registry, const Text& appFolder, const Text& exePath,
                             OperatorUi& ui) {
  // The refusal named is the last one: the write under the user's classes.
  Text refused;
  // A failed write does not stop the loop; the remaining writes are still tried.
  for (const ClassesWrite& write : FileAssociationWrites(appFolder, exePath)) {
    if (registry.WriteClassesValue(write, ClassesHive::ClassesRoot) ||
        registry.WriteClassesValue(write, ClassesHive::UserClasses)) {
      continue;
    }
    // Overwritten on each failure, so the message names the last key refused.
    refused = u"HKEY_CURRENT_USER\\Software\\Classes\\" + write.key;
  }
  // Sent even after a failure, as some writes may have taken effect.
  registry.NotifyAssociationChanged();
  if (!refused.empty()) {
    ui.ShowCaptionedMessage(u"关联文件", u"关联文件类型失败:\r\n无法写入注册表项 " + refused);
    return false;
  }
  ui.ShowCaptionedMessage(u"关联文件", u"关联文件类型成功");
  return true;
}

bool RemoveFileAssociationOfThisCopy(ShellRegistry& registry, const Text& exePath) {
  bool removed = false;
  for (const ClassesHive hive : {ClassesHive::UserClasses, ClassesHive::ClassesRoot}) {
    for (const Text key : {u"3b_auto_file", u".3b"}) {
      const std::optional<Text> command = registry.ReadClassesValue(key + u"\\shell\\open\\command", hive);
      if (!command || !CommandStartsThisCopy(*command, exePath)) continue;
      // The whole key goes, icon and print command included, on the strength of its open command
      // alone.
      registry.DeleteClassesKey(key, hive);
      removed = true;
    }
  }
  // Without a deletion the shell is not disturbed.
  if (removed) registry.NotifyAssociationChanged();
  return removed;
}

}  // namespace tramsel
