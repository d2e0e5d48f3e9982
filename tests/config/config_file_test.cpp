/*
 * Exercises ConfigFile's saving and loading of the settings file through a Recorder that plays
 * both the host and the operator interface, so each test can count host calls and collect every
 * message shown. Each Start builds fresh AppSettings, a MacTable and a GBK codec and wires them
 * into one ConfigFile; tests usually save with one Start and load with a second on the same path.
 * The fixture gives each test its own temporary folder and writes files as GBK bytes. Together the
 * tests pin down the exact file layout, the per-line reading rules, the clamping of machine
 * values, damaged or oversized input, and failed saves that must leave the old file whole.
 */
#include "config/config_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/file_io.h"

namespace tramsel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records every call out of the loader, and plays the code document's loader.
class Recorder : public ConfigHost, public OperatorUi {
 public:
  // Both references are held, not copied, so LoadDocumentFile writes into the very settings of the
  // Start that built it; settings and codec must outlive the Recorder.
  Recorder(AppSettings& settings, const TextCodec& codec) : settings_(settings), codec_(codec) {}

  // On a failed read it records the same open-failure text the tests expect, followed by the path,
  // and returns empty text; otherwise it keeps the bytes only up to the first zero byte and
  // decodes them.
  Text LoadDocumentFile(const Text& path) override {
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
      messages.push_back(u"打开文件失败,文件可能不存在\r\n文件名:" + path);
      return {};
    }
    // rfind gives npos when the path has no '/', and substr(0, npos) then keeps the whole path;
    // for "/tmp/x/a.3b" the folder becomes "/tmp/x".
    settings_.defaultFolder = path.substr(0, path.rfind(u'/'));
    return codec_.Decode(UpToFirstZero(*bytes));
  }
  // A directory also counts as existing here, which lets UnreadableFileIsReportedAndTreatedAsEmpty
  // pass the existence check and still fail the read.
  bool ConfigFileExists(const Text& path) override {
    return std::filesystem::exists(ToUtf8(path));
  }
  // Host actions only count or record their calls, so tests can assert how often the loader
  // triggers each one.
  void NewDocument() override { ++newDocuments; }
  void ClearFileLabels() override {}
  void StartFolderWatcher(const Text& folder) override { watcherStarts.push_back(folder); }
  void RunFirstStartShellActions() override { ++firstStarts; }
  void ResetPortSearch() override { ++portSearchResets; }

  void ShowMessage(TextView text) override { messages.emplace_back(text); }
  void ShowCaptionedMessage(TextView, TextView text) override { messages.emplace_back(text); }
  // Answers yes to every question, so no load or save path waits on a prompt.
  bool Ask(TextView, TextView) override { return true; }
  void SetStatusText(TextView) override {}

  // Plain and captioned messages both land here in the order shown; the caption is dropped.
  std::vector<Text> messages;
  std::vector<Text> watcherStarts;
  int newDocuments = 0;
  int firstStarts = 0;
  int portSearchResets = 0;

 private:
  AppSettings& settings_;
  const TextCodec& codec_;
};

// One program start: fresh settings and machines, as the main window makes them.
struct Start {
  // Members are built in declaration order: settings and machines first, then the codec, then
  // recorder (which takes *codec), then config, which refers to all of them. The folder argument
  // is where ConfigFile derives default folders from, as
  // EmptyFoldersFallBackToTheDefaultCodeFolder shows with "\\3B Code".
  explicit Start(const Text& path)
      : codec(MakeIconvCodec("GBK")),
        recorder(settings, *codec),
        config(path, u"C:\\Tramsel", settings, machines, recorder, recorder, *codec) {}
  AppSettings settings;
  MacTable machines;
  std::unique_ptr<TextCodec> codec;
  Recorder recorder;
  ConfigFile config;
};

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs and tests from sharing files, and remove_all first
    // clears anything left by an earlier run that stopped before TearDown.
    dir_ = std::filesystem::temp_directory_path() /
           ("tramsel-config-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // std::filesystem joins with '/', the separator Recorder::LoadDocumentFile splits on.
    path_ = FromUtf8((dir_ / "Vorlane.cfg").string());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The program's file is stored as GBK, so UTF-8 test text is encoded the same way; an ASSERT
  // failing here only leaves this helper, and the test goes on.
  void WriteConfig(std::string_view utf8) {
    auto gbk = MakeIconvCodec("GBK");
    ASSERT_TRUE(ReplaceFileContents(path_, gbk->Encode(FromUtf8(utf8))));
  }
  // A file as the program writes it, with the given lines in place of lines 6 to n-1.
  void WriteConfigBody(std::string_view body) {
    std::string text = "header\r\n1\r\n2\r\n3\r\n4\r\n";
    text += body;
    text += "End of Cfgfile";
    WriteConfig(text);
  }
  // A missing file yields a visible "<missing>" in a failed comparison instead of an exception.
  std::string FileBytes() { return ReadWholeFile(path_).value_or("<missing>"); }

  std::filesystem::path dir_;
  Text path_;
};

TEST_F(ConfigFileTest, WritesTheExactLayoutInTheAnsiCodePage) {
  Start start(path_);
  // Nothing was loaded, so the file shows the built-in defaults: CRLF between lines, one machine
  // row, and no break after the end marker.
  ASSERT_TRUE(start.config.saveConfiguration());
  const std::string expected =
      "Vorlane 线切割TramselV0.2配置文件\r\n"
      "联系方式:如需技术支持,请与您的设备供应商联系\r\n"
      "联系方式:如需技术支持,请与您的设备供应商联系\r\n"
      "联系方式:如需技术支持,请与您的设备供应商联系\r\n"
      "联系方式:如需技术支持,请与您的设备供应商联系\r\n"
      "默认端口:_Defaultport@COM0\r\n"
      "默认文件夹路径:_filepath@\r\n"
      "监控文件夹:_MonDir@\r\n"
      "联动文件夹自动变更:_ChangeMonDir@FALSE\r\n"
      "自动下载文件:_AutoDown@TRUE\r\n"
      "自动传送:_AutoTrans@FALSE\r\n"
      "自动传送模式:_AutoTransMode@1\r\n"
      "下载前询问:_AutoDownASK@1\r\n"
      "当前机台:_CurMacNum@1\r\n"
      "机台配置:_MacCFG@机台1@2@1@高电平同步@标准@10@0@64\r\n"
      "行数统计方式:_LinCounterType@0\r\n"
      "跳步代码处理方式:_JmpCodeProcessType@0\r\n"
      "End of Cfgfile";
  EXPECT_EQ(FileBytes(), MakeIconvCodec("GBK")->Encode(FromUtf8(expected)));
}

TEST_F(ConfigFileTest, SaveThenLoadReproducesEverySettingAndMachine) {
  Start first(path_);
  AppSettings& s = first.settings;
  s.defaultPort = 12;
  s.defaultFolder = u"D:\\程序";
  s.monitorDir = u"D:\\联动";
  s.changeMonDir = true;
  s.autoDown = false;
  s.autoTrans = true;
  s.autoTransMode = 3;
  s.autoDownAsk = 0;
  s.lineCounterType = 1;
  s.jumpCodeProcessType = 1;
  MacTable& t = first.machines;
  // Four machines with the third current, each slot set to values the loader must keep or
  // deliberately change.
  t.count = 4;
  t.current = 3;
  t.slot(1) = {u"一号", {}, Fast, 7, 3, 20, LowLevelAck, {}, 210, 128};
  t.slot(2) = {u"二号", {}, VeryFastPlus, 255, 255, 0, HighLevelAck, {}, -5, 0};
  t.slot(3) = {u"改站", {}, Slower, 1, 4, 250, LowLevelSync, {}, 150, 64};  // both changed on load
  t.slot(4) = {u"", {}, Standard, 9, 0, 200, HighLevelSync, {}, 0, 64};
  ASSERT_TRUE(first.config.saveConfiguration());

  Start second(path_);
  second.config.loadConfiguration();
  // An empty message list means every line was read without a parse error.
  EXPECT_THAT(second.recorder.messages, IsEmpty());
  const AppSettings& r = second.settings;
  EXPECT_EQ(r.defaultPort, 12);
  EXPECT_EQ(r.defaultFolder, u"D:\\程序");
  EXPECT_EQ(r.monitorDir, u"D:\\联动");
  EXPECT_TRUE(r.changeMonDir);
  EXPECT_FALSE(r.autoDown);
  EXPECT_TRUE(r.autoTrans);
  EXPECT_EQ(r.autoTransMode, 3);
  EXPECT_EQ(r.autoDownAsk, 0);
  EXPECT_EQ(r.lineCounterType, 1);
  EXPECT_EQ(r.jumpCodeProcessType, 1);
  // Loading a linked folder starts exactly one watcher on it.
  EXPECT_THAT(second.recorder.watcherStarts, ElementsAre(u"D:\\联动"));
  ASSERT_EQ(second.machines.count, 4);
  EXPECT_EQ(second.machines.current, 3);

  // Only these eight fields are compared; the members filled with {} in the slots are left out.
  auto fields = [](const MacRecord& m) {
    return std::tuple(m.name, int(m.masterStation), int(m.subStation), int(m.downloadMode),
                      int(m.syncSpeed), int(m.emptyAnswers), m.transmitterVersion, m.packetCapacity);
  };
  EXPECT_EQ(fields(second.machines.slot(1)), fields(t.slot(1)));
  EXPECT_EQ(fields(second.machines.slot(2)), fields(t.slot(2)));
  MacRecord changed = t.slot(3);
  changed.masterStation = 2;  // station 1 is only kept with sub station 0
  changed.emptyAnswers = 10;  // more than 200 empty answers come back as 10
  EXPECT_EQ(fields(second.machines.slot(3)), fields(changed));
  MacRecord subZero = t.slot(4);
  subZero.masterStation = 1;  // sub station 0 always means master station 1
  EXPECT_EQ(fields(second.machines.slot(4)), fields(subZero));
  // A load asks the host for one new document and one port-search reset.
  EXPECT_EQ(second.recorder.newDocuments, 1);
  EXPECT_EQ(second.recorder.portSearchResets, 1);
}

// With no file, the existence check fails: folders stay empty, no watcher starts and the
// first-start actions do not run.
TEST_F(ConfigFileTest, MissingFileKeepsTheBuiltInDefaults) {
  Start start(path_);
  start.config.loadConfiguration();
  EXPECT_EQ(start.recorder.newDocuments, 1);
  EXPECT_THAT(start.recorder.watcherStarts, IsEmpty());
  EXPECT_TRUE(start.settings.defaultFolder.empty());
  EXPECT_TRUE(start.settings.monitorDir.empty());
  EXPECT_EQ(start.recorder.firstStarts, 0);
}

TEST_F(ConfigFileTest, EmptyFoldersFallBackToTheDefaultCodeFolder) {
  // An empty _filepath value, and no _MonDir line at all, both fall back to the program folder
  // plus "\\3B Code", and the watcher is started on it.
  WriteConfigBody("默认文件夹路径:_filepath@\r\n");
  Start start(path_);
  start.config.loadConfiguration();
  EXPECT_EQ(start.settings.defaultFolder, u"C:\\Tramsel\\3B Code");
  EXPECT_EQ(start.settings.monitorDir, u"C:\\Tramsel\\3B Code");
  EXPECT_THAT(start.recorder.watcherStarts, ElementsAre(u"C:\\Tramsel\\3B Code"));
}

// One file body with its expected effect on a Start and the exact messages the load must show.
struct LineCase {
  const char* name;
  const char* body;  // lines 6 to n-1
  std::function<void(const Start&)> check;
  std::vector<Text> messages;
};

TEST_F(ConfigFileTest, ReadingRules) {
  // Each case rewrites the same file and loads it with a fresh Start, so no state carries over
  // between cases.
  const LineCase cases[] = {
      {"port COM12", "a:_Defaultport@COM12\r\n",
       [](const Start& s) { EXPECT_EQ(s.settings.defaultPort, 12); }, {}},
      {"port 7", "a:_Defaultport@7\r\n", [](const Start& s) { EXPECT_EQ(s.settings.defaultPort, 7); }, {}},
      {"port COM", "a:_Defaultport@COM\r\n",
       [](const Start& s) { EXPECT_EQ(s.settings.defaultPort, 0); }, {}},
      {"sub station 0", "a:_MacCFG@m@9@0@高电平同步@标准@10@0@64\r\n",
       [](const Start& s) {
         EXPECT_EQ(s.machines.slot(1).masterStation, 1);
         EXPECT_EQ(s.machines.slot(1).subStation, 0);
       }, {}},
      {"master station 0", "a:_MacCFG@m@0@3@高电平同步@标准@10@0@64\r\n",
       [](const Start& s) { EXPECT_EQ(s.machines.slot(1).masterStation, 2); }, {}},
      {"modulo 256", "a:_MacCFG@m@259@-1@低电平应答@超快+@456@7@99\r\n",
       [](const Start& s) {
         // 259 mod 256 is 3 and -1 as a byte is 255; mode and speed texts are taken as the
         // matching codes.
         const MacRecord& m = s.machines.slot(1);
         EXPECT_EQ(m.masterStation, 3);
         EXPECT_EQ(m.subStation, 255);
         EXPECT_EQ(m.downloadMode, LowLevelAck);
         EXPECT_EQ(m.syncSpeed, VeryFastPlus);
         EXPECT_EQ(m.emptyAnswers, 200);  // 456 mod 256
         EXPECT_EQ(m.transmitterVersion, 7);
         EXPECT_EQ(m.packetCapacity, 99);
       }, {}},
      {"250 empty answers", "a:_MacCFG@m@2@1@x@y@250@0@64\r\n",
       [](const Start& s) {
         // 250 is above 200 and comes back as 10; the unknown texts "x" and "y" leave
         // HighLevelSync and Standard.
         EXPECT_EQ(s.machines.slot(1).emptyAnswers, 10);
         EXPECT_EQ(s.machines.slot(1).downloadMode, HighLevelSync);
         EXPECT_EQ(s.machines.slot(1).syncSpeed, Standard);
       }, {}},
      {"two separators", "a:_MacCFG@m@2@1\r\n",
       [](const Start& s) {
         // With only two separators after the name, the 2 and 1 are not taken: sub station stays
         // 0, which forces master station 1, and packet capacity stays 0.
         EXPECT_EQ(s.machines.slot(1).name, u"m");
         EXPECT_EQ(s.machines.slot(1).masterStation, 1);
         EXPECT_EQ(s.machines.slot(1).subStation, 0);
         EXPECT_EQ(s.machines.slot(1).packetCapacity, 0);
       }, {}},
      {"auto transfer mode 9", "a:_AutoTransMode@9\r\n",
       [](const Start& s) { EXPECT_EQ(s.settings.autoTransMode, 1); }, {}},
      {"current 5 of 3", "a:_CurMacNum@5\r\na:_MacCFG@a\r\na:_MacCFG@b\r\na:_MacCFG@c\r\n",
       [](const Start& s) {
         // Three _MacCFG lines give count 3; the current number 5 lies beyond it and falls back to
         // 1, as 0 does in the next case.
         EXPECT_EQ(s.machines.count, 3);
         EXPECT_EQ(s.machines.current, 1);
       }, {}},
      {"current 0", "a:_CurMacNum@0\r\n", [](const Start& s) { EXPECT_EQ(s.machines.current, 1); }, {}},
      {"current 2 of 3", "a:_CurMacNum@2\r\na:_MacCFG@a\r\na:_MacCFG@b\r\na:_MacCFG@c\r\n",
       [](const Start& s) { EXPECT_EQ(s.machines.current, 2); }, {}},
      {"two linked folders", "a:_MonDir@D:\\A\r\na:_MonDir@D:\\B\r\n",
       [](const Start& s) {
         // Every _MonDir line starts a watcher in order, and the last one is the folder kept.
         EXPECT_THAT(s.recorder.watcherStarts, ElementsAre(u"D:\\A", u"D:\\B"));
         EXPECT_EQ(s.settings.monitorDir, u"D:\\B");
       }, {}},
      {"booleans are exactly TRUE", "a:_AutoDown@true\r\na:_ChangeMonDir@TRUE\r\n",
       [](const Start& s) {
         // Only the exact upper-case TRUE is true; "true" reads as false.
         EXPECT_FALSE(s.settings.autoDown);
         EXPECT_TRUE(s.settings.changeMonDir);
       }, {}},
      {"keys are case-sensitive", "a:_autodown@FALSE\r\na:_connecttype@1\r\na:_Nothing\r\n",
       [](const Start& s) { EXPECT_TRUE(s.settings.autoDown); }, {}},
      {"no colon and empty line", "no colon\r\n\r\n", [](const Start&) {},
       {u"设置文件错误!!", u"设置文件错误!!"}},
      {"no underscore", "a:b@1\r\nc:\r\na:_AutoDown@FALSE\r\n",
       [](const Start& s) { EXPECT_FALSE(s.settings.autoDown); },
       {u"设置文件错误,将以默认参数运行!!", u"设置文件错误,将以默认参数运行!!"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfigBody(c.body);
    Start start(path_);
    start.config.loadConfiguration();
    c.check(start);
    // Messages are compared in order: a line without a colon, or an empty line, gives one error
    // each, while a colon with no underscore gives the other message and reading goes on.
    EXPECT_EQ(start.recorder.messages, c.messages);
  }
}

TEST_F(ConfigFileTest, LongValuesComeBackWhole) {
  // Lines far over 200 characters: a deep folder and a long machine name.
  Text folder = u"D:\\车间\\";
  while (folder.size() < 240) folder += u"程序目录\\sub";
  // The folder is cut to exactly 240 characters; with the 190-character name, both lines run far
  // past 200.
  folder.resize(240);
  Text name(190, u'机');
  name.replace(0, 3, u"线切割");
  Start first(path_);
  first.settings.defaultFolder = folder;
  first.settings.monitorDir = folder + u"\\联动";
  first.machines.slot(1) = {name, {}, Fast, 7, 3, 20, LowLevelAck, {}, 210, 128};
  ASSERT_TRUE(first.config.saveConfiguration());
  const std::string saved = FileBytes();

  Start second(path_);
  second.config.loadConfiguration();
  EXPECT_THAT(second.recorder.messages, IsEmpty());
  EXPECT_EQ(second.settings.defaultFolder, folder);
  EXPECT_EQ(second.settings.monitorDir, folder + u"\\联动");
  const MacRecord& m = second.machines.slot(1);
  EXPECT_EQ(m.name, name);
  EXPECT_EQ(m.masterStation, 7);
  EXPECT_EQ(m.subStation, 3);
  EXPECT_EQ(m.packetCapacity, 128);
  // A second save of the loaded values must reproduce the first file byte for byte.
  ASSERT_TRUE(second.config.saveConfiguration());
  EXPECT_EQ(FileBytes(), saved);
}

TEST_F(ConfigFileTest, ALineBreakAfterTheEndMarkerMakesItALineToInterpret) {
  // The trailing CRLF makes an empty last line, which is taken as the end marker, so the marker
  // text becomes an ordinary line without a colon and reports one error.
  WriteConfig("h\r\n1\r\n2\r\n3\r\n4\r\na:_AutoDown@FALSE\r\nEnd of Cfgfile\r\n");
  Start start(path_);
  start.config.loadConfiguration();
  EXPECT_FALSE(start.settings.autoDown);
  EXPECT_THAT(start.recorder.messages, ElementsAre(u"设置文件错误!!"));
}

TEST_F(ConfigFileTest, ShortFilesRunTheFirstStartActions) {
  // Four lines trigger the first-start actions once; with a fifth line they do not run, and that
  // fifth line, being last, serves only as the end marker.
  WriteConfig("1\r\n2\r\n3\r\n4");
  Start four(path_);
  four.config.loadConfiguration();
  EXPECT_EQ(four.recorder.firstStarts, 1);

  WriteConfig("1\r\n2\r\n3\r\n4\r\n5:_AutoDown@FALSE");
  Start five(path_);
  five.config.loadConfiguration();
  EXPECT_EQ(five.recorder.firstStarts, 0);
  EXPECT_TRUE(five.settings.autoDown);  // line 5 is never interpreted
  EXPECT_THAT(five.recorder.messages, IsEmpty());
}

TEST_F(ConfigFileTest, RowsBeyondTheTableAreIgnored) {
  std::string body;
  // 1200 rows are offered; the table stops at kMaxMachines and slot 999 is the last one filled.
  for (int i = 1; i <= 1200; ++i) body += "a:_MacCFG@m" + std::to_string(i) + "@3@1@x@y@10@0@64\r\n";
  WriteConfigBody(body);
  Start start(path_);
  start.config.loadConfiguration();
  ASSERT_EQ(start.machines.count, MacTable::kMaxMachines);
  EXPECT_EQ(start.machines.slot(999).name, u"m999");
  // Loading fills slots from 1, so slot 0 keeps its default name.
  EXPECT_EQ(start.machines.slot(0).name, u"机台0");  // slot 0 is never a machine

  ASSERT_TRUE(start.config.saveConfiguration());
  const Text saved = MakeIconvCodec("GBK")->Decode(FileBytes());
  // The default layout has 17 lines besides its one machine row, so the saved file holds 17 lines
  // plus one per kept machine and no row for m1000.
  EXPECT_EQ(SplitEditorLines(saved).size(), 17u + 999u);
  EXPECT_EQ(saved.find(u"m1000@"), Text::npos);
}

TEST_F(ConfigFileTest, DamagedFilesLoadWithoutCrashing) {
  // A fixed seed makes the 20 random files the same on every run; whatever the bytes, count stays
  // in 1..kMaxMachines and current in 1..count.
  std::mt19937 random(1234);
  for (int round = 0; round < 20; ++round) {
    std::string bytes(random() % 5000, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    ASSERT_TRUE(ReplaceFileContents(path_, bytes));
    Start start(path_);
    start.config.loadConfiguration();
    EXPECT_GE(start.machines.count, 1);
    EXPECT_LE(start.machines.count, MacTable::kMaxMachines);
    EXPECT_GE(start.machines.current, 1);
    EXPECT_LE(start.machines.current, start.machines.count);
  }

  // A 10 MB line and no end marker: the last line is taken as the marker.
  WriteConfigBody("");
  // 10 << 20 is 10,485,760 'x' bytes on one line. With no end marker, the last line
  // "a:_AutoDown@FALSE" is taken as the marker and not read, so autoDown stays true and only the
  // long line's missing colon is reported.
  std::string big = "h\r\n1\r\n2\r\n3\r\n4\r\n" + std::string(10 << 20, 'x') + "\r\na:_AutoDown@FALSE";
  ASSERT_TRUE(ReplaceFileContents(path_, big));
  Start start(path_);
  start.config.loadConfiguration();
  EXPECT_THAT(start.recorder.messages, ElementsAre(u"设置文件错误!!"));
  EXPECT_TRUE(start.settings.autoDown);
}

TEST_F(ConfigFileTest, UnreadableFileIsReportedAndTreatedAsEmpty) {
  // A directory at the path passes the existence check but cannot be read, so the open-failure
  // message appears and the empty text leads to the first-start actions.
  std::filesystem::create_directory(ToUtf8(path_));  // exists, but cannot be read as a file
  Start start(path_);
  start.config.loadConfiguration();
  EXPECT_THAT(start.recorder.messages, ElementsAre(u"打开文件失败,文件可能不存在\r\n文件名:" + path_));
  EXPECT_EQ(start.recorder.firstStarts, 1);
}

TEST_F(ConfigFileTest, FailedSaveLeavesTheOldFileWhole) {
  Start start(path_);
  // 900 machine rows make the file larger than the 4096-byte limit set below.
  start.machines.count = 900;
  ASSERT_TRUE(start.config.saveConfiguration());
  const std::string before = FileBytes();

  // A full disk part-way through: the file size limit makes the write fail.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  start.settings.autoDown = false;
  const bool ok = start.config.saveConfiguration();
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_FALSE(ok);
  EXPECT_THAT(start.recorder.messages, ElementsAre(u"写入设定文件失败"));
  // The previous file must stay byte for byte, and no ".tmp" sibling may be left behind.
  EXPECT_EQ(FileBytes(), before);
  EXPECT_FALSE(std::filesystem::exists(ToUtf8(path_) + ".tmp"));
}

TEST_F(ConfigFileTest, SaveIntoAMissingFolderFails) {
  // The parent folder does not exist, so the save fails and shows the write-failure message.
  Start start(path_ + u"-missing/Vorlane.cfg");
  EXPECT_FALSE(start.config.saveConfiguration());
  EXPECT_THAT(start.recorder.messages, ElementsAre(u"写入设定文件失败"));
}

}  // namespace
}  // namespace tramsel
