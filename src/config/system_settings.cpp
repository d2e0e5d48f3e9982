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

int ListItemFor(int value) { return value == 0 || value == 1 ? value : -1; }

bool AcceptLinkedFolder(const Text& folder, AppSettings& settings, OperatorUi& ui) {
  if (folder.empty()) {
    ui.ShowCaptionedMessage(u"错误", u"没有选择文件夹!");
    return false;
  }
  if (folder.size() <= 3) {
    ui.ShowCaptionedMessage(u"错误", u"联动目录不能不能是硬盘根目录!");
    return false;
  }
  settings.monitorDir = folder;
  return true;
}

std::vector<ClassesWrite> FileAssociationWrites(const Text& appFolder, const Text& exePath) {
  const Text icon = appFolder + u"\\lib\\3b.ico";
  const Text command = exePath + u" \"%1\"";
  std::vector<ClassesWrite> writes;
  for (const Text key : {u"3b_auto_file", u".3b"}) {
    writes.push_back({u".3b", key, false});
    writes.push_back({key, u"@Vorlane Tramsel源文件", false});
    writes.push_back({key + u"\\DefaultIcon", icon, true});
    writes.push_back({key + u"\\shell\\open\\command", command, true});
    writes.push_back({key + u"\\shell\\print\\command", command, true});
  }
  return writes;
}

bool RegisterFileAssociation(ShellRegistry& registry, const Text& appFolder, const Text& exePath,
                             OperatorUi& ui) {
  Text failed;
  for (const ClassesWrite& write : FileAssociationWrites(appFolder, exePath)) {
    if (registry.WriteClassesValue(write, false) || registry.WriteClassesValue(write, true)) continue;
    if (failed.empty()) failed = write.key;
  }
  registry.NotifyAssociationChanged();
  if (!failed.empty()) {
    ui.ShowCaptionedMessage(u"关联文件",
                            u"关联文件类型失败:\r\n无法写入注册表项 HKEY_CLASSES_ROOT\\" + failed);
    return false;
  }
  ui.ShowCaptionedMessage(u"关联文件", u"关联文件类型成功");
  return true;
}

}  // namespace tramsel
