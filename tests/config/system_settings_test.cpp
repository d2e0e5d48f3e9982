/*
 * Checks the system settings helpers: option values mapped to AppSettings fields and list items,
 * acceptance of a linked folder, and writing, recognising and removing the .3b file association
 * through a ShellRegistry. FakeRegistry keeps the classes root and the user's classes as two maps
 * keyed by registry path, with sets of keys whose writes are refused, so the tests can follow the
 * fallback from the root to the user's classes and count shell notifications. Command recognition
 * is tested against quoted, unquoted and differently cased paths.
 */
#include "config/system_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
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
  // Every option written with 1 must read back as 1 through OptionValue.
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
  // Empty text and a drive root, with or without a trailing backslash, are refused with a
  // captioned error; on refusal monitorDir keeps its old value.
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

// The two hives as maps of key to (value, expandable); keys listed in
// `refused` cannot be written under the classes root, keys in `userRefused`
// not under the user's classes either.
class FakeRegistry : public ShellRegistry {
 public:
  using Hive = std::map<Text, std::pair<Text, bool>>;

  bool WriteClassesValue(const ClassesWrite& write, ClassesHive hive) override {
    // The refusal set is chosen by hive; a refused write leaves the map untouched and returns
    // false.
    if ((hive == ClassesHive::UserClasses ? userRefused : refused).count(write.key)) return false;
    Of(hive)[write.key] = {write.value, write.expandable};
    return true;
  }
  std::optional<Text> ReadClassesValue(const Text& key, ClassesHive hive) override {
    const auto found = Of(hive).find(key);
    if (found == Of(hive).end()) return std::nullopt;
    return found->second.first;
  }
  void DeleteClassesKey(const Text& key, ClassesHive hive) override {
    // Removes the key and every key below it; matching on key plus "\\" keeps a sibling such as
    // "3b_auto_file2" from being removed with "3b_auto_file".
    std::erase_if(Of(hive), [&](const auto& entry) {
      return entry.first == key || entry.first.starts_with(key + u"\\");
    });
  }
  void NotifyAssociationChanged() override { ++notified; }

  // Any hive other than UserClasses means the classes root.
  Hive& Of(ClassesHive hive) { return hive == ClassesHive::UserClasses ? user : root; }

  Hive root, user;
  std::set<Text> refused, userRefused;
  int notified = 0;
};

constexpr char16_t kExe[] = u"C:\\Program Files x\\Vorlane 3BTramsel\\Tramsel.exe";
constexpr char16_t kFolder[] = u"C:\\Program Files x\\Vorlane 3BTramsel";

TEST(SystemSettings, AssociationAfterBothPasses) {
  FakeRegistry registry;
  MessageLog ui;
  // With no refusals, every write lands in the root and the user's classes stay empty.
  EXPECT_TRUE(RegisterFileAssociation(registry, kFolder, kExe, ui));
  // The program's path is quoted: a folder with blanks stays one argument.
  const auto command =
      std::pair<Text, bool>{u"\"C:\\Program Files x\\Vorlane 3BTramsel\\Tramsel.exe\" \"%1\"", true};
  const auto icon = std::pair<Text, bool>{u"C:\\Program Files x\\Vorlane 3BTramsel\\lib\\3b.ico", true};
  const FakeRegistry::Hive expected = {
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
  // The shell is told once, after both passes.
  EXPECT_EQ(registry.notified, 1);
  EXPECT_EQ(ui.messages, (std::vector<std::pair<Text, Text>>{{u"关联文件", u"关联文件类型成功"}}));
  // The first write of each pass points ".3b" at the pass's key.
  const auto writes = FileAssociationWrites(u"C:\\T", u"C:\\T\\T.exe");
  ASSERT_EQ(writes.size(), 10u);
  EXPECT_EQ(writes[0].key, u".3b");
  EXPECT_EQ(writes[0].value, u"3b_auto_file");
  // Each pass makes five writes, so writes[5] is the first write of the second pass.
  EXPECT_EQ(writes[5].value, u".3b");
}

TEST(SystemSettings, RefusedClassesRootFallsBackToTheUsersClasses) {
  FakeRegistry registry;
  // Only these three keys move to the user's classes; every other write stays in the root.
  registry.refused = {u".3b", u"3b_auto_file", u".3b\\DefaultIcon"};
  MessageLog ui;
  EXPECT_TRUE(RegisterFileAssociation(registry, u"C:\\T", u"C:\\T\\T.exe", ui));
  EXPECT_EQ(registry.user.at(u".3b").first, u"@Vorlane Tramsel源文件");
  EXPECT_EQ(registry.user.count(u"3b_auto_file\\DefaultIcon"), 0u);
  EXPECT_EQ(registry.root.count(u"3b_auto_file\\DefaultIcon"), 1u);
  EXPECT_EQ(ui.messages.back().second, u"关联文件类型成功");
}

TEST(SystemSettings, AssociationRefusedEverywhereNamesTheKeyRefusedLast) {
  FakeRegistry registry;
  // The same two keys are refused in both hives, so registration fails while the other six root
  // writes remain.
  registry.refused = registry.userRefused = {u"3b_auto_file\\shell\\open\\command", u".3b\\DefaultIcon"};
  MessageLog ui;
  EXPECT_FALSE(RegisterFileAssociation(registry, u"C:\\T", u"C:\\T\\T.exe", ui));
  // The shell is notified even when registration fails.
  EXPECT_EQ(registry.notified, 1);
  // The other writes were still made.
  EXPECT_EQ(registry.root.size(), 6u);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].first, u"关联文件");
  // The last refusal was the write under the user's classes.
  EXPECT_EQ(ui.messages[0].second,
            u"关联文件类型失败:\r\n无法写入注册表项 HKEY_CURRENT_USER\\Software\\Classes\\.3b\\DefaultIcon");
}

TEST(SystemSettings, WhichCommandsAndTargetsStartThisCopy) {
  struct Case {
    const char16_t* command;
    bool ours;
  };
  for (const Case c : {
           Case{u"\"C:\\Program Files x\\Vorlane 3BTramsel\\Tramsel.exe\" \"%1\"", true},
           // Windows paths ignore case.
           Case{u"\"c:\\program files x\\VORLANE 3BTRAMSEL\\tramsel.EXE\" \"%1\"", true},
           // Unquoted, as earlier releases wrote it: Windows starts the same program.
           Case{u"C:\\Program Files x\\Vorlane 3BTramsel\\Tramsel.exe \"%1\"", true},
           Case{u"C:\\Program Files x\\Vorlane 3BTramsel\\Tramsel.exe", true},
           Case{u"\"C:\\Program Files x\\Vorlane 3BTramsel\\Tramsel.exe", true},
           // Another copy, another program, a longer name, nothing.
           Case{u"\"D:\\Tramsel\\Tramsel.exe\" \"%1\"", false},
           Case{u"\"C:\\Program Files x\\Vorlane 3BTramsel\\Tramsel.exe.bak\" \"%1\"", false},
           Case{u"C:\\Program Files x\\Vorlane 3BTramsel\\Tramsel.exe2 \"%1\"", false},
           Case{u"notepad.exe \"%1\"", false},
           Case{u"", false},
       }) {
    // The program path is compared case-insensitively, quoted or not; a longer file name or
    // another folder does not match.
    EXPECT_EQ(CommandStartsThisCopy(c.command, kExe), c.ours) << ToUtf8(c.command);
  }
  EXPECT_TRUE(IsThisCopy(u"C:\\PROGRAM FILES X\\vorlane 3btramsel\\Tramsel.exe", kExe));
  EXPECT_TRUE(IsThisCopy(u"C:\\线切割\\Tramsel.exe", u"c:\\线切割\\TRAMSEL.exe"));
  EXPECT_FALSE(IsThisCopy(u"C:\\线切割2\\Tramsel.exe", u"C:\\线切割\\Tramsel.exe"));
  // An empty path never matches.
  EXPECT_FALSE(IsThisCopy(u"", kExe));
}

TEST(SystemSettings, RemovingTheAssociationLeavesOthersAlone) {
  FakeRegistry registry;
  MessageLog ui;
  // Ours under both hives; then another program takes ".3b" under the root.
  RegisterFileAssociation(registry, kFolder, kExe, ui);
  registry.user = registry.root;
  registry.root[u".3b\\shell\\open\\command"] = {u"\"D:\\Other\\Tramsel.exe\" \"%1\"", true};
  registry.root[u"other"] = {u"kept", false};
  // The lower-case path still identifies this copy.
  EXPECT_TRUE(RemoveFileAssociationOfThisCopy(registry, u"c:\\program files x\\vorlane 3btramsel\\tramsel.exe"));
  EXPECT_TRUE(registry.user.empty());
  EXPECT_EQ(registry.root.count(u"3b_auto_file"), 0u);
  EXPECT_EQ(registry.root.count(u"3b_auto_file\\shell\\print\\command"), 0u);
  // The .3b subtree stays in the root because its open command starts another program, while the
  // 3b_auto_file subtree and all of the user's copy are removed.
  EXPECT_EQ(registry.root.at(u".3b\\shell\\open\\command").first, u"\"D:\\Other\\Tramsel.exe\" \"%1\"");
  EXPECT_EQ(registry.root.count(u".3b\\DefaultIcon"), 1u);
  EXPECT_EQ(registry.root.count(u"other"), 1u);
  EXPECT_EQ(registry.notified, 2);
  // Nothing of this copy left: nothing removed, the shell not bothered.
  EXPECT_FALSE(RemoveFileAssociationOfThisCopy(registry, kExe));
  EXPECT_EQ(registry.notified, 2);
}

}  // namespace
}  // namespace tramsel
