/*
 * Checks that saves survive being killed. A saver process saves the same document and
 * configuration again and again, alternating between two fixed contents, while the killer starts
 * it, kills it after a random delay and inspects the files it left. Workload builds, without any
 * window, the objects a real save uses, and Fill gives them the contents of generation 0 or 1.
 * Judge classifies each file as one of the two whole saves, a prefix of one, or anything else. The
 * killer exits 1 if any round left a file that is not whole.
 */
#include "savekill/savekill.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "code3b/code_document.h"
#include "common/file_io.h"
#include "common/text_codec.h"
#include "config/config_file.h"

namespace tramsel::savekill {

namespace {

// The codec the saves use: the ANSI code page on Windows, GBK through iconv elsewhere. The
// expected bytes are encoded with the same codec, so both sides agree.
std::unique_ptr<TextCodec> ProgramCodec() {
#ifdef _WIN32
  return MakeAnsiCodec();
#else
  return MakeIconvCodec("GBK");
#endif
}

// The program's boxes: a save that fails says so, and the saver stops.
class SaverUi final : public OperatorUi {
 public:
  void ShowMessage(TextView text) override { Fail(text); }
  void ShowCaptionedMessage(TextView, TextView text) override { Fail(text); }
  // Every question is answered yes, so no save waits for an operator.
  bool Ask(TextView, TextView) override { return true; }
  void SetStatusText(TextView) override {}

 private:
  [[noreturn]] static void Fail(TextView text) {
    std::fprintf(stderr, "save failed: %s\n", ToUtf8(text).c_str());
    std::fflush(stderr);
    // _Exit ends the process at once with status 3, without destructors or atexit handlers, so
    // nothing runs after a failed save.
    std::_Exit(3);
  }
};

// Only ConfigFileExists does real work; the other hooks do nothing.
class SaverHost final : public ConfigHost {
 public:
  Text LoadDocumentFile(const Text&) override { return {}; }
  bool ConfigFileExists(const Text& path) override { return FileExists(path); }
  void NewDocument() override {}
  void ClearFileLabels() override {}
  void StartFolderWatcher(const Text&) override {}
  void RunFirstStartShellActions() override {}
  void ResetPortSearch() override {}
};

// The document's window without a window: the text to save and the
// configuration save that follows every document save.
class SaverWindow final : public DocumentWindow {
 public:
  explicit SaverWindow(ConfigFile& config) : config_(config) {}
  Text EditorText() override { return text; }
  int EditorTextLength() const override { return static_cast<int>(text.size()); }
  void SetEditorText(const Text& value) override { text = value; }
  void ScrollEditorToTop() override {}
  void SetFileNameLabel(TextView) override {}
  void SetLengthLabel(TextView) override {}
  std::optional<Text> ChooseFileToOpen(const Text&) override { return std::nullopt; }
  std::optional<Text> ChooseFileToSave(const Text&) override { return std::nullopt; }
  void SetCurrentFolder(const Text&) override {}
  void Sleep(int) override {}
  void StartFolderWatcher(const Text&) override {}
  void StopFolderWatcher() override {}
  void DocumentWritten(const Text&) override {}
  // Every document save triggers this, so each generation rewrites the configuration as well as
  // the document.
  void SaveConfiguration() override { config_.saveConfiguration(); }

  Text text;

 private:
  ConfigFile& config_;
};

// Everything one save writes, for generation parity 0 or 1.
struct Workload {
  // Members are built in declaration order, so codec, settings, machines, host and ui exist before
  // config takes them, and config exists before window. Reordering the fields would hand out
  // references to objects not yet built.
  explicit Workload(const Text& folder)
      : codec(ProgramCodec()),
        config(folder + u"/Vorlane.cfg", folder, settings, machines, host, ui, *codec),
        window(config),
        document(window, settings, ui, *codec) {
    document.filePath = folder + u"/job.3b";
    document.fileName = u"job.3b";
    document.boundToFile = true;
  }

  // Parity picks one of two fixed marks, so generations 0 and 2 give identical bytes. That is what
  // lets the killer know both possible whole files in advance.
  void Fill(int parity) {
    const Text mark = parity == 0 ? u"甲" : u"乙";
    settings.defaultFolder = u"C:\\车间\\" + mark;
    machines.initDefaults();
    for (int n = 1; n < MacTable::kMaxMachines; ++n) machines.insertAfter(n);
    for (int n = 1; n <= machines.count; ++n) {
      machines.slot(n).name = u"机台" + mark + DecimalText(n);
      machines.slot(n).masterStation = static_cast<uint8_t>(2 + parity);
    }
    Text text;
    // 4000 lines whose middle number shifts by 7 between parities, so the two documents differ
    // throughout, not at one spot only.
    for (int line = 0; line < 4000; ++line) {
      text += u"B";
      text += DecimalText(1000 + line);
      text += u" B";
      text += DecimalText(parity * 7 + line);
      text += u" B";
      text += DecimalText(1000 + line);
      text += u" GX L1\r\n";
    }
    text += u"DD\r\n";
    window.text = text;
  }

  std::string ConfigBytes() const { return config.ConfigurationBytes(); }
  std::string DocumentBytes() const { return codec->Encode(window.text); }

  std::unique_ptr<TextCodec> codec;
  AppSettings settings;
  MacTable machines;
  SaverHost host;
  SaverUi ui;
  ConfigFile config;
  SaverWindow window;
  CodeDocument document;
};

// "whole" when the file is one of the two saves; otherwise what it is.
std::string Judge(const std::optional<std::string>& bytes, const std::string& first, const std::string& second) {
  if (!bytes) return "missing";
  if (*bytes == first || *bytes == second) return "whole";
  // Traced: a 100-byte file equal to the first 100 bytes of either save is "truncated at 100". A
  // file longer than a save cannot match that save's prefix, and any other content, including a
  // mix of generations, is "mixed".
  if (first.compare(0, bytes->size(), *bytes) == 0 || second.compare(0, bytes->size(), *bytes) == 0) {
    return "truncated at " + std::to_string(bytes->size());
  }
  return "mixed (" + std::to_string(bytes->size()) + " bytes)";
}

}  // namespace

void RunSaver(const Text& folder) {
  Workload work(folder);
  // Never returns: the killer ends the process, and SaverUi ends it on a failed save.
  for (int generation = 0;; ++generation) {
    work.Fill(generation % 2);
    work.document.SaveDocument();
  }
}

int RunKiller(const Text& folder, int rounds, int minMs, int maxMs, uint32_t seed) {
  Workload expected(folder);
  expected.Fill(0);
  const std::string config0 = expected.ConfigBytes(), document0 = expected.DocumentBytes();
  expected.document.SaveDocument();  // the files exist before the first kill
  // Generation 1 is only filled to compute its expected bytes; it is not saved here.
  expected.Fill(1);
  const std::string config1 = expected.ConfigBytes(), document1 = expected.DocumentBytes();

  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(minMs, maxMs);
  int damaged = 0, midWrite = 0, changed = 0;
  // The configuration before the first kill, so that round 1 can count a change.
  std::optional<std::string> lastConfig = ReadWholeFile(folder + u"/Vorlane.cfg");
  for (int round = 1; round <= rounds; ++round) {
    StartAndKillSaver(folder, delay(random));
    const std::optional<std::string> config = ReadWholeFile(folder + u"/Vorlane.cfg");
    const std::optional<std::string> document = ReadWholeFile(folder + u"/job.3b");
    const std::string configState = Judge(config, config0, config1);
    const std::string documentState = Judge(document, document0, document1);
    if (configState != "whole" || documentState != "whole") {
      ++damaged;
      std::printf("kill %d: configuration %s, document %s\n", round, configState.c_str(), documentState.c_str());
    }
    // A temporary file left behind: the kill came in the middle of a save.
    // It goes, so that the next round counts only its own.
    bool leftover = false;
    for (const Text& name : {Text(u"/Vorlane.cfg.tmp"), Text(u"/job.3b.tmp")}) {
      std::error_code ignored;
      // remove returns true only when a file was there, so leftover records whether any temporary
      // file survived. The error code keeps a failed removal from throwing.
      leftover = std::filesystem::remove(std::filesystem::path(folder + name), ignored) || leftover;
    }
    if (leftover) ++midWrite;
    // Counts the rounds in which the saver put a new configuration on disk before it was killed.
    if (config != lastConfig) ++changed;
    lastConfig = config;
  }
  std::printf("%d kills: %d left a file damaged; %d came in the middle of a save (a temporary file left), "
              "%d found a newer configuration than the kill before\n",
              rounds, damaged, midWrite, changed);
  return damaged == 0 ? 0 : 1;
}

int Main(const std::vector<Text>& args) {
  // RunSaver never returns, so the save command never reaches the usage text.
  if (args.size() == 2 && args[0] == u"save") RunSaver(args[1]);
  if (args.size() >= 2 && args[0] == u"kill") {
    int rounds = 1000, minMs = 0, maxMs = 50;
    uint32_t seed = 1;
    // Options come in name and value pairs after the folder. A trailing name without a value is
    // ignored, and an unknown name is skipped along with its value.
    for (size_t i = 2; i + 1 < args.size(); i += 2) {
      const int value = ReadDecimal(args[i + 1]);
      if (args[i] == u"--rounds") rounds = value;
      else if (args[i] == u"--min") minMs = value;
      else if (args[i] == u"--max") maxMs = value;
      else if (args[i] == u"--seed") seed = static_cast<uint32_t>(value);
    }
    return RunKiller(args[1], rounds, minMs, maxMs, seed);
  }
  std::fprintf(stderr,
               "usage: savekill kill FOLDER [--rounds N] [--min MS] [--max MS] [--seed S]\n"
               "       savekill save FOLDER   (the saver the killer starts)\n");
  return 2;
}

}  // namespace tramsel::savekill
