#include "code_commands.h"

#include <optional>
#include <utility>
#include <vector>

#include "cli_codec.h"
#include "code3b/code_geometry.h"
#include "code3b/code_image.h"
#include "code3b/code_parser.h"
#include "code3b/memory_code_editor.h"
#include "common/file_io.h"
#include "common/operator_ui.h"
#include "plot_output.h"

namespace tramsel {

namespace {

// The operator's boxes become lines of standard output, in the order shown.
class PrintingUi final : public OperatorUi {
 public:
  explicit PrintingUi(Utf8Writer& out) : out_(out) {}
  void ShowMessage(TextView text) override { out_.Write(ToUtf8(text) + "\n"); }
  void ShowCaptionedMessage(TextView, TextView text) override { ShowMessage(text); }
  // Nobody is there to answer: the cautious answer.
  bool Ask(TextView, TextView text) override {
    ShowMessage(text);
    return false;
  }
  void SetStatusText(TextView) override {}

 private:
  Utf8Writer& out_;
};

// The file in an editor, as the program holds it after opening it: the bytes
// up to the first zero byte, decoded from the code page.
std::optional<MemoryCodeEditor> LoadCodeFile(std::string_view command, const CliOptions& options,
                                             CliContext& context) {
  const std::string prefix = "tramsel " + std::string(command) + ": ";
  if (options.operands.size() != 1) {
    context.err.Write(prefix + "expects one FILE (see tramsel --help)\n");
    return std::nullopt;
  }
  std::optional<std::string> encoding;
  if (auto found = options.values.find("--encoding"); found != options.values.end()) encoding = found->second;
  std::string error;
  std::unique_ptr<TextCodec> codec = OpenFileCodec(encoding, error);
  if (!codec) {
    context.err.Write(prefix + error + "\n");
    return std::nullopt;
  }
  const std::string& path = options.operands.front();
  std::optional<Text> text = ReadTextFile(FromUtf8(path), *codec);
  if (!text) {
    context.err.Write(prefix + "cannot read " + path + "\n");
    return std::nullopt;
  }
  return MemoryCodeEditor(std::move(*text));
}

// The parse a transfer starts with, then the path the wire takes; nothing
// when the parse fails (its messages are printed).
std::optional<ToolPath> ParseToolPath(MemoryCodeEditor& editor, const AppSettings& settings, PrintingUi& ui) {
  std::vector<ParsedLine> parsed;
  CodeImage image;
  std::vector<int> lineNumbers;
  if (!ParseCodeDocument(editor, settings, ui, parsed, image, &lineNumbers)) return std::nullopt;
  return TraceToolPath(parsed, lineNumbers);
}

}  // namespace

int RunCheck(const CliArgs& args, CliContext& context) {
  std::optional<CliOptions> options =
      ReadOptions("check", args, {"--jump-mode", "--encoding"}, context, {"--geometry"});
  if (!options) return kExitUsage;
  std::optional<int> jumpMode = IntOption("check", *options, "--jump-mode", 0, context);
  if (!jumpMode) return kExitUsage;
  std::optional<MemoryCodeEditor> editor = LoadCodeFile("check", *options, context);
  if (!editor) return kExitUsage;

  AppSettings settings;
  settings.jumpCodeProcessType = *jumpMode;
  PrintingUi ui(context.out);
  if (!options->flags.contains("--geometry")) {
    // Nothing is done with the lines: none is kept.
    return ParseCodeLines(*editor, settings, ui, [](ParsedLine&&, int) {}) ? kExitSuccess : kExitFailure;
  }
  const std::optional<ToolPath> path = ParseToolPath(*editor, settings, ui);
  if (!path) return kExitFailure;
  for (const PathWarning& warning : path->warnings) {
    context.out.Write(ToUtf8(WarningLine(warning)) + "\n");
  }
  return path->warnings.empty() ? kExitSuccess : kExitWarnings;
}

int RunEncode(const CliArgs& args, CliContext& context) {
  std::optional<CliOptions> options = ReadOptions(
      "encode", args, {"--capacity", "--jump-mode", "--line-counter", "--encoding"}, context);
  if (!options) return kExitUsage;
  std::optional<int> capacity = IntOption("encode", *options, "--capacity", 64, context);
  std::optional<int> jumpMode = IntOption("encode", *options, "--jump-mode", 0, context);
  std::optional<int> lineCounter = IntOption("encode", *options, "--line-counter", 0, context);
  if (!capacity || !jumpMode || !lineCounter) return kExitUsage;
  std::optional<MemoryCodeEditor> editor = LoadCodeFile("encode", *options, context);
  if (!editor) return kExitUsage;

  AppSettings settings;
  settings.jumpCodeProcessType = *jumpMode;
  settings.lineCounterType = *lineCounter;
  PrintingUi ui(context.out);
  // Each line's code goes into its block as the line is parsed: no list of
  // the lines is kept. The blocks, a line each, are written at once. A code
  // string is never longer than its line, so the text's length is room
  // enough, and room never written takes no memory.
  std::string blocks;
  blocks.reserve(editor->textSize());
  CodeBlockBuilder builder(*capacity, [&blocks](std::string_view block) {
    blocks += block;
    blocks += '\n';
  });
  if (!ParseCodeLines(*editor, settings, ui, [&](ParsedLine&& line, int) { builder.Add(line); })) {
    return kExitFailure;
  }
  editor.reset();  // the text is not needed while the blocks are written
  if (!builder.Finish(ui)) return kExitFailure;
  context.out.Write(blocks);
  CodeImage counted;  // for the report of its line count
  counted.lineCount = builder.lineCount();
  context.out.Write("lines " + std::to_string(counted.lineCount) + " report " +
                    ToUtf8(counted.lineCountReport(settings.lineCounterType)) + "\n");
  return kExitSuccess;
}

int RunPlot(const CliArgs& args, CliContext& context) {
  std::optional<CliOptions> options =
      ReadOptions("plot", args, {"--format", "-o", "--jump-mode", "--encoding"}, context);
  if (!options) return kExitUsage;
  std::optional<int> jumpMode = IntOption("plot", *options, "--jump-mode", 0, context);
  if (!jumpMode) return kExitUsage;
  std::string format = "svg";
  if (auto found = options->values.find("--format"); found != options->values.end()) format = found->second;
  if (format != "svg" && format != "json") {
    context.err.Write("tramsel plot: --format takes svg or json, not '" + format + "'\n");
    return kExitUsage;
  }
  std::optional<MemoryCodeEditor> editor = LoadCodeFile("plot", *options, context);
  if (!editor) return kExitUsage;

  AppSettings settings;
  settings.jumpCodeProcessType = *jumpMode;
  PrintingUi ui(context.out);
  const std::optional<ToolPath> path = ParseToolPath(*editor, settings, ui);
  if (!path) return kExitFailure;
  const std::string& file = options->operands.front();
  const std::string picture =
      format == "json" ? PathJson(*path) : PathSvg(*path, file.substr(file.find_last_of("/\\") + 1));
  auto out = options->values.find("-o");
  if (out == options->values.end()) {
    context.out.Write(picture);
  } else if (!ReplaceFileContents(FromUtf8(out->second), picture)) {
    context.err.Write("tramsel plot: cannot write " + out->second + "\n");
    return kExitUsage;
  }
  return kExitSuccess;
}

}  // namespace tramsel
