#include "config/system_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "message_log.h"

namespace tramsel {
namespace {

TEST(SystemSettings, OptionsReachTheirSettings) {
  AppSettings settings;
  SetOption(settings, SettingsOption::ChangeMonDir, 1);
  SetOption(settings, SettingsOption::AutoDown, 0);
  SetOption(settings, SettingsOption::AutoDownAsk, 0);
  SetOption(settings, SettingsOption::LineCounterType, 1);
  SetOption(settings, SettingsOption::JumpCodeProcessType, 1);
  EXPECT_TRUE(settings.changeMonDir);
  EXPECT_FALSE(settings.autoDown);
  EXPECT_EQ(settings.autoDownAsk, 0);
  EXPECT_EQ(settings.lineCounterType, 1);
  EXPECT_EQ(settings.jumpCodeProcessType, 1);
  for (SettingsOption option : {SettingsOption::ChangeMonDir, SettingsOption::AutoDown, SettingsOption::AutoDownAsk,
                                SettingsOption::LineCounterType, SettingsOption::JumpCodeProcessType}) {
    SetOption(settings, option, 1);
    EXPECT_EQ(OptionValue(settings, option), 1);
  }
  // Values from the file outside the two items leave the list unselected.
  EXPECT_EQ(ListItemFor(0), 0);
  EXPECT_EQ(ListItemFor(1), 1);
  EXPECT_EQ(ListItemFor(2), -1);
  EXPECT_EQ(ListItemFor(-1), -1);
}

TEST(SystemSettings, LinkedFolderRefusesNothingAndDriveRoots) {
  struct Case {
    const char16_t* folder;
    bool accepted;
    const char16_t* message;
  };
  for (const Case c : {Case{u"", false, u"没有选择文件夹!"}, Case{u"D:\\", false, u"联动目录不能不能是硬盘根目录!"},
                       Case{u"D:", false, u"联动目录不能不能是硬盘根目录!"}, Case{u"D:\\A", true, nullptr}}) {
    AppSettings settings;
    settings.monitorDir = u"C:\\old";
    MessageLog ui;
    EXPECT_EQ(AcceptLinkedFolder(c.folder, settings, ui), c.accepted);
    EXPECT_EQ(settings.monitorDir, c.accepted ? Text(c.folder) : Text(u"C:\\old"));
    if (c.message) {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0], (std::pair<Text, Text>{u"错误", c.message}));
    } else {
      EXPECT_TRUE(ui.messages.empty());
    }
  }
}

// The classes root as a map of key to (value, expandable); keys listed in
// `refused` cannot be written there, keys in `userRefused` not under the
// user's classes either.
class FakeRegistry : public ShellRegistry {
 public:
  bool WriteClassesValue(const ClassesWrite& write, bool userClasses) override {
    auto& hive = userClasses ? user : root;
    if ((userClasses ? userRefused : refused).count(write.key)) return false;
    hive[write.key] = {write.value, write.expandable};
    return true;
  }
  void NotifyAssociationChanged() override { ++notified; }

  std::map<Text, std::pair<Text, bool>> root, user;
  std::set<Text> refused, userRefused;
  int notified = 0;
};

TEST(SystemSettings, AssociationAfterBothPasses) {
  FakeRegistry registry;
  MessageLog ui;
  EXPECT_TRUE(RegisterFileAssociation(registry, u"C:\\Tramsel", u"C:\\Tramsel\\Tramsel.exe", ui));
  const auto command = std::pair<Text, bool>{u"C:\\Tramsel\\Tramsel.exe \"%1\"", true};
  const auto icon = std::pair<Text, bool>{u"C:\\Tramsel\\lib\\3b.ico", true};
  const std::map<Text, std::pair<Text, bool>> expected = {
      {u".3b", {u"@Vorlane Tramsel源文件", false}},
      {u"3b_auto_file", {u"@Vorlane Tramsel源文件", false}},
      {u".3b\\DefaultIcon", icon},
      {u"3b_auto_file\\DefaultIcon", icon},
      {u".3b\\shell\\open\\command", command},
      {u"3b_auto_file\\shell\\open\\command", command},
      {u".3b\\shell\\print\\command", command},
      {u"3b_auto_file\\shell\\print\\command", command},
  };
  EXPECT_EQ(registry.root, expected);
  EXPECT_TRUE(registry.user.empty());
  EXPECT_EQ(registry.notified, 1);
  EXPECT_EQ(ui.messages, (std::vector<std::pair<Text, Text>>{{u"关联文件", u"关联文件类型成功"}}));
  // The first write of each pass points ".3b" at the pass's key.
  const auto writes = FileAssociationWrites(u"C:\\T", u"C:\\T\\T.exe");
  ASSERT_EQ(writes.size(), 10u);
  EXPECT_EQ(writes[0].key, u".3b");
  EXPECT_EQ(writes[0].value, u"3b_auto_file");
  EXPECT_EQ(writes[5].value, u".3b");
}

TEST(SystemSettings, RefusedClassesRootFallsBackToTheUsersClasses) {
  FakeRegistry registry;
  registry.refused = {u".3b", u"3b_auto_file", u".3b\\DefaultIcon"};
  MessageLog ui;
  EXPECT_TRUE(RegisterFileAssociation(registry, u"C:\\T", u"C:\\T\\T.exe", ui));
  EXPECT_EQ(registry.user.at(u".3b").first, u"@Vorlane Tramsel源文件");
  EXPECT_EQ(registry.user.count(u"3b_auto_file\\DefaultIcon"), 0u);
  EXPECT_EQ(registry.root.count(u"3b_auto_file\\DefaultIcon"), 1u);
  EXPECT_EQ(ui.messages.back().second, u"关联文件类型成功");
}

TEST(SystemSettings, AssociationRefusedEverywhereIsReportedNotShownAsSuccess) {
  FakeRegistry registry;
  registry.refused = registry.userRefused = {u"3b_auto_file\\shell\\open\\command"};
  MessageLog ui;
  EXPECT_FALSE(RegisterFileAssociation(registry, u"C:\\T", u"C:\\T\\T.exe", ui));
  EXPECT_EQ(registry.notified, 1);
  // The other writes were still made.
  EXPECT_EQ(registry.root.size(), 7u);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].first, u"关联文件");
  EXPECT_EQ(ui.messages[0].second,
            u"关联文件类型失败:\r\n无法写入注册表项 HKEY_CLASSES_ROOT\\3b_auto_file\\shell\\open\\command");
}

}  // namespace
}  // namespace tramsel
