// The link subcommands: the program's TransmitterLink on the platform's
// host, an operator who answers from the command line, and the rules of when
// a command is over and how it went.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli_codec.h"
#include "code3b/code_parser.h"
#include "code3b/memory_code_editor.h"
#include "common/file_io.h"
#include "config/config_file.h"
#include "link/transmitter_link.h"
#include "link_command_host.h"
#include "link_commands.h"

namespace tramsel {

namespace {

using Clock = std::chrono::steady_clock;

// The caption of the program's own message boxes: the tool's name.
constexpr TextView kAppCaption = u"tramsel";

std::string Escaped(TextView text) {
  std::string out;
  for (char c : ToUtf8(text)) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

std::string JsonString(TextView text) {
  std::string out = "\"";
  for (char c : ToUtf8(text)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The operator: prints everything shown and answers questions as told.
class CliOperator final : public OperatorUi {
 public:
  CliOperator(Utf8Writer& out, bool json, bool answerYes, Clock::time_point start)
      : out_(out), json_(json), answerYes_(answerYes), start_(start) {}

  void ShowMessage(TextView text) override { Emit("message", kAppCaption, text, std::nullopt, false); }
  void ShowCaptionedMessage(TextView caption, TextView text) override {
    Emit("message", caption, text, std::nullopt, true);
  }
  bool Ask(TextView caption, TextView text) override {
    // --yes says OK once per question, so that a question that comes back
    // (the connection question) cannot keep the command waiting.
    const bool ok = answerYes_ && asked_.insert(Text(caption) + u'\n' + Text(text)).second;
    Emit("question", caption, text, ok, true);
    return ok;
  }
  void SetStatusText(TextView text) override { Emit("status", {}, text, std::nullopt, false); }

 private:
  void Emit(const char* kind, TextView caption, TextView text, std::optional<bool> answer, bool showCaption) {
    std::string line;
    const bool isStatus = std::string_view(kind) == "status";
    if (json_) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
      line = "{\"t\": " + std::to_string(ms) + ", \"kind\": \"" + kind + "\"";
      if (!isStatus) line += ", \"caption\": " + JsonString(caption);
      line += ", \"text\": " + JsonString(text);
      if (answer) line += std::string(", \"answer\": \"") + (*answer ? "ok" : "cancel") + "\"";
      line += "}";
    } else {
      line = kind;
      if (showCaption) line += " [" + ToUtf8(caption) + "]";
      line += ": " + Escaped(text);
      if (answer) line += *answer ? " -> ok" : " -> cancel";
    }
    out_.Write(line + "\n");
  }

  Utf8Writer& out_;
  bool json_;
  bool answerYes_;
  Clock::time_point start_;
  std::set<Text> asked_;
};

// The document to send: the file in a memory editor, parsed as the program
// parses its editor.
class CliDocument final : public TransferDocument {
 public:
  CliDocument(Text text, const AppSettings& settings, OperatorUi& ui)
      : length_(static_cast<int>(text.size())), editor_(std::move(text)), settings_(settings), ui_(ui) {}

  bool ParseCodeDocument() override { return tramsel::ParseCodeDocument(editor_, settings_, ui_, parsed_, image_); }
  bool BuildCodeImage(int packetCapacity) override {
    return tramsel::BuildCodeImage(parsed_, packetCapacity, ui_, image_);
  }
  const CodeImage& Image() const override { return image_; }
  int EditorTextLength() const override { return length_; }

 private:
  int length_;
  MemoryCodeEditor editor_;
  const AppSettings& settings_;
  OperatorUi& ui_;
  std::vector<ParsedLine> parsed_;
  CodeImage image_;
};

// Loading a configuration file from the command line: nothing but the
// settings and machines; no document, folder watcher or shell actions.
class CliConfigHost final : public ConfigHost {
 public:
  explicit CliConfigHost(const TextCodec& codec) : codec_(codec) {}
  Text LoadDocumentFile(const Text& path) override {
    return ReadTextFile(path, codec_).value_or(Text());
  }
  bool ConfigFileExists(const Text& path) override { return FileExists(path); }
  void NewDocument() override {}
  void ClearFileLabels() override {}
  void StartFolderWatcher(const Text&) override {}
  void RunFirstStartShellActions() override {}
  void ResetPortSearch() override {}

 private:
  const TextCodec& codec_;
};

struct LinkCommandOptions {
  bool json = false;
  bool answerYes = false;
  bool store = false;
  int waitLimitSeconds = 30;
  std::optional<std::string> file;
};

// The link's timers as the host runs them, with a record of which are
// running: a run is over only when the supervisor has stopped.
class WatchedTimers final : public LinkTimers {
 public:
  explicit WatchedTimers(LinkTimers& timers) : timers_(timers) {}

  bool SetTimer(int id, int periodMs) override {
    if (!timers_.SetTimer(id, periodMs)) return false;
    running_.insert(id);
    return true;
  }
  void KillTimer(int id) override {
    running_.erase(id);
    timers_.KillTimer(id);
  }
  ReplyTimerHandle ArmReplyTimer(int ms) override {
    const ReplyTimerHandle handle = timers_.ArmReplyTimer(ms);
    armed_.insert(handle);
    return handle;
  }
  void DisarmReplyTimer(ReplyTimerHandle handle) override {
    armed_.erase(handle);
    timers_.DisarmReplyTimer(handle);
  }

  bool Running(int id) const { return running_.count(id) > 0; }
  // A run cut short leaves no reply timer (nor its resolution period) behind.
  void DisarmAll() {
    while (!armed_.empty()) DisarmReplyTimer(*armed_.begin());
  }

 private:
  LinkTimers& timers_;
  std::set<int> running_;
  std::set<ReplyTimerHandle> armed_;
};

// One run of the link for one operation, from the request to its end. The
// command succeeds when the operation's last end is a success.
class LinkRun final : public TransferWindows, public LinkOutcomeSink {
 public:
  LinkRun(const LinkCommandOptions& options, Utf8Writer& out, Utf8Writer& err,
          LinkCommandHost& host, MacTable& machines, AppSettings& settings, const TextCodec& codec, Text program,
          Clock::time_point start)
      : options_(options),
        err_(err),
        host_(host),
        timers_(host.timers()),
        ui_(out, options.json, options.answerYes, start),
        document_(std::move(program), settings, ui_),
        link_(LinkHost{host.serial(), host.ports(), timers_, host.waits(), ui_, *this, document_, codec, this},
              machines,
              settings) {}

  // Runs the operation; the exit status.
  int Run(int operation) {
    if (!host_.Attach(link_, err_)) return kExitFailure;
    if (operation == FileTransfer) {
      link_.RequestTransfer(options_.store);
    } else {
      link_.RequestLinkOperation(operation);
    }
    link_.StartRequestPoller();
    while (!finished_) {
      host_.RunOnce(kLoopSliceMs);
      Check();
    }
    timers_.DisarmAll();
    host_.serial().SetPortOpen(false);
    if (!failure_.empty()) err_.Write("tramsel: " + failure_ + "\n");
    const bool succeeded = failure_.empty() && outcome_ == LinkOutcome::Success;
    host_.ReportEnd(succeeded, err_);
    return succeeded ? kExitSuccess : kExitFailure;
  }

  // TransferWindows: the progress dialog without a window.
  void PostSendReady() override {
    Post([this] { link_.OnSendReadyEvent(); });
  }
  void RunSendCodeDialog(SendCodeProgress& progress) override {
    dialogOpen_ = true;
    host_.SetDialogTimer(SendCodeProgress::kPercentTimer, SendCodeProgress::kTimerPeriodMs,
                         [&progress] { progress.OnPercentTick(); });
    host_.SetDialogTimer(SendCodeProgress::kElapsedTimer, SendCodeProgress::kTimerPeriodMs,
                         [&progress] { progress.OnElapsedTick(); });
    while (dialogOpen_ && !finished_) {
      host_.RunOnce(kLoopSliceMs);
      Check();
    }
    host_.KillDialogTimer(SendCodeProgress::kPercentTimer);
    host_.KillDialogTimer(SendCodeProgress::kElapsedTimer);
    dialogOpen_ = false;
  }
  bool SendCodeDialogVisible() const override { return dialogOpen_; }
  void EndSendCodeDialog() override { dialogOpen_ = false; }

  // LinkOutcomeSink: a reconnection after a lost port starts the operation
  // over, so a later end replaces an earlier one.
  void OperationEnded(LinkOutcome outcome, TextView) override { outcome_ = outcome; }

 private:
  // The longest the loop sleeps before the checks below run again.
  static constexpr int kLoopSliceMs = 100;

  void Post(std::function<void()> event) {
    ++posted_;
    host_.Post([this, event = std::move(event)] {
      --posted_;
      event();
    });
  }

  // Between events: is the operation over, or has the link been left
  // waiting on the transmitter for too long, or did the operator interrupt?
  void Check() {
    if (host_.Interrupts() > interruptsTaken_) {
      interruptsTaken_ = host_.Interrupts();
      if (dialogOpen_ && interruptsTaken_ == 1) {
        // The cancel button: the dialog posts its event and closes.
        Post([this] { link_.OnSendCancelEvent(); });
        dialogOpen_ = false;
      } else {
        failure_ = "interrupted";
        finished_ = true;
        return;
      }
    }
    const LinkSession& s = link_.session();
    if (!started_) {
      started_ = s.pendingRequest == 0;
      if (!started_) return;
    }
    // The link has let go of the port and its supervisor has stopped looking
    // for the transmitter: nothing more can happen. (A port lost after the
    // supervisor has stopped switches supervision on without restarting it.)
    if (!host_.serial().PortOpen() && !timers_.Running(kSupervisorTimer) && posted_ == 0) {
      finished_ = true;
      return;
    }
    const bool waitingOnTransmitter = host_.serial().PortOpen() && s.replyTimer == 0 && !s.superviseActive;
    if (!waitingOnTransmitter) {
      waitingSince_.reset();
      return;
    }
    const Clock::time_point now = Clock::now();
    if (!waitingSince_) waitingSince_ = now;
    if (now - *waitingSince_ >= std::chrono::seconds(options_.waitLimitSeconds)) {
      failure_ = "the transmitter said nothing more for " + std::to_string(options_.waitLimitSeconds) +
                 " s while the link waited on it";
      finished_ = true;
    }
  }

  const LinkCommandOptions& options_;
  Utf8Writer& err_;
  LinkCommandHost& host_;
  WatchedTimers timers_;
  CliOperator ui_;
  CliDocument document_;
  TransmitterLink link_;
  bool dialogOpen_ = false;
  bool started_ = false;
  bool finished_ = false;
  int interruptsTaken_ = 0;
  int posted_ = 0;
  std::optional<Clock::time_point> waitingSince_;
  std::string failure_;
  std::optional<LinkOutcome> outcome_;  // none until the operation ends
};

// A whole number within [low, high], or the display text of one of them;
// `given` tells whether the option was there at all.
std::optional<int> RangeOption(std::string_view command, const CliOptions& options, std::string_view name,
                               int low, int high, std::optional<TextView> (*text)(int), CliContext& context,
                               bool& given) {
  auto found = options.values.find(name);
  given = found != options.values.end();
  if (!given) return 0;
  if (text) {
    const Text wanted = FromUtf8(found->second);
    for (int v = low; v <= high; ++v) {
      if (auto t = text(v); t && *t == wanted) return v;
    }
  }
  std::optional<int> value = IntOption(command, options, name, 0, context);
  if (!value) return std::nullopt;
  if (*value < low || *value > high) {
    context.err.Write("tramsel " + std::string(command) + ": " + std::string(name) + " must be " +
                      std::to_string(low) + " to " + std::to_string(high) + "\n");
    return std::nullopt;
  }
  return value;
}

int RunLinkCommand(std::string_view command, int operation, const CliArgs& rawArgs,
                   CliContext& context) {
  const Clock::time_point start = Clock::now();
  const std::string prefix = "tramsel " + std::string(command) + ": ";
  const bool sends = operation == FileTransfer;

  // Flags take no value; the rest are "--name VALUE".
  LinkCommandOptions options;
  CliArgs args;
  bool answerNo = false;
  for (const std::string& arg : rawArgs) {
    if (arg == "--json") options.json = true;
    else if (arg == "--yes") options.answerYes = true;
    else if (arg == "--no") answerNo = true;
    else if (arg == "--store" && sends) options.store = true;
    else args.push_back(arg);
  }
  if (options.answerYes && answerNo) {
    context.err.Write(prefix + "--yes and --no exclude each other\n");
    return kExitUsage;
  }
  std::vector<std::string_view> known = {"--port", "--config", "--machine", "--station", "--sub", "--speed",
                                         "--empty-answers", "--download-mode", "--jump-mode", "--line-counter",
                                         "--wait-limit", "--encoding"};
  std::optional<CliOptions> parsed = ReadOptions(command, args, known, context);
  if (!parsed) return kExitUsage;
  if (parsed->operands.size() != (sends ? 1u : 0u)) {
    context.err.Write(prefix + (sends ? "expects one FILE" : "takes no FILE") + " (see tramsel --help)\n");
    return kExitUsage;
  }
  std::string port = "auto";
  if (auto found = parsed->values.find("--port"); found != parsed->values.end()) port = found->second;
  std::string error;
  std::unique_ptr<LinkCommandHost> host = MakeLinkCommandHost(port, error);
  if (!host) {
    context.err.Write(prefix + error + "\n");
    return kExitUsage;
  }
  std::optional<int> waitLimit = IntOption(command, *parsed, "--wait-limit", 30, context);
  if (!waitLimit) return kExitUsage;
  if (*waitLimit < 1) {
    context.err.Write(prefix + "--wait-limit must be at least 1\n");
    return kExitUsage;
  }
  options.waitLimitSeconds = *waitLimit;

  std::optional<std::string> encoding;
  if (auto found = parsed->values.find("--encoding"); found != parsed->values.end()) encoding = found->second;
  std::unique_ptr<TextCodec> codec = OpenFileCodec(encoding, error);
  if (!codec) {
    context.err.Write(prefix + error + "\n");
    return kExitUsage;
  }

  Text program;
  if (sends) {
    const std::string& path = parsed->operands.front();
    std::optional<Text> text = ReadTextFile(FromUtf8(path), *codec);
    if (!text) {
      context.err.Write(prefix + "cannot read " + path + "\n");
      return kExitUsage;
    }
    program = std::move(*text);
  }

  // The operator's output starts with whatever loading the configuration
  // shows; it goes to the same printer as the link's.
  MacTable machines;
  AppSettings settings;
  if (auto config = parsed->values.find("--config"); config != parsed->values.end()) {
    const Text path = FromUtf8(config->second);
    if (!FileExists(path) || !ReadWholeFile(path)) {
      context.err.Write(prefix + "cannot read " + config->second + "\n");
      return kExitUsage;
    }
    CliConfigHost configHost(*codec);
    CliOperator loadUi(context.out, options.json, options.answerYes, start);
    const std::u8string folder =
        std::filesystem::absolute(std::filesystem::path(std::u8string(config->second.begin(), config->second.end())))
            .parent_path()
            .u8string();
    ConfigFile file(path, FromUtf8(std::string(folder.begin(), folder.end())), settings, machines, configHost, loadUi,
                    *codec);
    file.loadConfiguration();
  }
  if (parsed->values.count("--machine")) {
    std::optional<int> machine = IntOption(command, *parsed, "--machine", 1, context);
    if (!machine) return kExitUsage;
    if (*machine < 1 || *machine > machines.count) {
      context.err.Write(prefix + "--machine must be 1 to " + std::to_string(machines.count) + "\n");
      return kExitUsage;
    }
    machines.current = *machine;
  }
  MacRecord& m = machines.currentMachine();
  struct Override {
    std::string_view name;
    int low, high;
    std::optional<TextView> (*text)(int);
    void (*apply)(MacRecord&, AppSettings&, int);
  } overrides[] = {
      {"--station", 0, 255, nullptr, [](MacRecord& r, AppSettings&, int v) { r.masterStation = static_cast<uint8_t>(v); }},
      {"--sub", 0, 255, nullptr, [](MacRecord& r, AppSettings&, int v) { r.subStation = static_cast<uint8_t>(v); }},
      {"--speed", 0, 6, speedText, [](MacRecord& r, AppSettings&, int v) { r.syncSpeed = static_cast<uint8_t>(v); }},
      {"--empty-answers", 0, 255, nullptr,
       [](MacRecord& r, AppSettings&, int v) { r.emptyAnswers = static_cast<uint8_t>(v); }},
      {"--download-mode", 1, 4, modeText,
       [](MacRecord& r, AppSettings&, int v) { r.downloadMode = static_cast<uint8_t>(v); }},
      {"--jump-mode", -2147483647, 2147483647, nullptr,
       [](MacRecord&, AppSettings& s, int v) { s.jumpCodeProcessType = v; }},
      {"--line-counter", -2147483647, 2147483647, nullptr,
       [](MacRecord&, AppSettings& s, int v) { s.lineCounterType = v; }},
  };
  for (const Override& o : overrides) {
    bool given = false;
    std::optional<int> value = RangeOption(command, *parsed, o.name, o.low, o.high, o.text, context, given);
    if (!value) return kExitUsage;
    if (given) o.apply(m, settings, *value);
  }

  LinkRun run(options, context.out, context.err, *host, machines, settings, *codec, std::move(program),
              start);
  return run.Run(operation);
}

}  // namespace

std::string_view LinkCommandsHelp() {
  static const std::string help = std::string(kManagementHelp) + std::string(kPortHelp) + std::string(kLinkOptionsHelp);
  return help;
}

int RunSend(const CliArgs& args, CliContext& context) {
  return RunLinkCommand("send", FileTransfer, args, context);
}

int RunCheckConnection(const CliArgs& args, CliContext& context) {
  return RunLinkCommand("check-connection", ConnectionCheck, args, context);
}

int RunDeleteCurrent(const CliArgs& args, CliContext& context) {
  return RunLinkCommand("delete-current", DeleteCurrentCode, args, context);
}

int RunClearAll(const CliArgs& args, CliContext& context) {
  return RunLinkCommand("clear-all", ClearAllCode, args, context);
}

int RunKeyEnable(const CliArgs& args, CliContext& context) {
  return RunLinkCommand("key-enable", EnableDownloadKey, args, context);
}

int RunKeyDisable(const CliArgs& args, CliContext& context) {
  return RunLinkCommand("key-disable", DisableDownloadKey, args, context);
}

int RunAllowMatch(const CliArgs& args, CliContext& context) {
  return RunLinkCommand("allow-match", AllowStationMatching, args, context);
}

}  // namespace tramsel
