// tramsel, the command-line tool of Vorlane 3BTramsel. Each subcommand is a
// row of kCommands, implemented in a source file of its own.
#include "tool.h"

#include <string>

#include "cli_codec.h"
#include "code_commands.h"
#include "common/version.h"
#include "link_commands.h"

namespace tramsel {

namespace {

// Rows are searched in this order by RunTool and listed in this order by HelpText. The rows with
// empty help share the text given with allow-match, so the overall help shows the link help once,
// at the end.
const CliCommand kCommands[] = {
    {"check", RunCheck, kCheckHelp},
    {"encode", RunEncode, kEncodeHelp},
    {"plot", RunPlot, kPlotHelp},
    {"send", RunSend, kSendHelp},
    {"check-connection", RunCheckConnection, {}},
    {"delete-current", RunDeleteCurrent, {}},
    {"clear-all", RunClearAll, {}},
    {"key-enable", RunKeyEnable, {}},
    {"key-disable", RunKeyDisable, {}},
    {"allow-match", RunAllowMatch, LinkCommandsHelp()},
};

std::string HelpText() {
  std::string help =
      "Usage: tramsel COMMAND [OPTIONS] FILE\n"
      "       tramsel COMMAND --help    the command's own help\n"
      "       tramsel --version\n"
      "\n"
      "Reads 3B code files as Vorlane 3BTramsel reads them: the bytes up to the\n"
      "first zero byte, in the code page; CR LF, CR and LF each end a line.\n"
      "Output is UTF-8 and every line of it ends with LF; messages are the\n"
      "program's own texts.\n"
      "\n"
      "Commands:\n";
  // Rows with empty help are skipped here. For example, delete-current adds nothing, while
  // allow-match adds the shared link text.
  for (const CliCommand& command : kCommands) {
    if (!command.help.empty()) help += std::string(command.help) + "\n";
  }
  help += "Every command that reads a file takes\n";
  help += kEncodingHelp;
  help +=
      "\n"
      "Exit status 2 for a usage error or a file that cannot be read, with a\n"
      "message on standard error.\n";
  return help;
}

// The help of one command. The management commands share one text, given
// with the last of them, which also describes the link options.
std::string CommandHelp(const CliCommand& command) {
  // A command with no help of its own, or with the shared text itself, gets the link help alone,
  // without the encoding note. For example, "tramsel clear-all --help" prints only the link help.
  const std::string_view linkHelp = LinkCommandsHelp();
  if (command.help.empty() || command.help == linkHelp) return std::string(linkHelp);
  std::string help(command.help);
  // A help text that mentions "[LINK OPTIONS]" gets the link help appended after a blank line.
  if (help.find("[LINK OPTIONS]") != std::string::npos) {
    help += "\n";
    help += linkHelp;
  }
  help += "\nand, as every command that reads a file,\n";
  help += kEncodingHelp;
  return help;
}

// Scanning stops at "--", so later words are operands. For example, "tramsel check -- --help" runs
// check on a file named --help.
bool AsksForHelp(const CliArgs& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

// Global --help and --version are recognised only as the first argument. Anywhere else they go to
// the command or to AsksForHelp.
int RunTool(const CliArgs& args, CliContext& context) {
  if (args.empty()) {
    context.err.Write("Usage: tramsel COMMAND [OPTIONS] FILE (see tramsel --help)\n");
    return kExitUsage;
  }
  if (args.front() == "--help" || args.front() == "-h") {
    context.out.Write(HelpText());
    return kExitSuccess;
  }
  if (args.front() == "--version") {
    context.out.Write("tramsel " TRAMSEL_VERSION_TEXT "\n");
    return kExitSuccess;
  }
  for (const CliCommand& command : kCommands) {
    if (args.front() != command.name) continue;
    // The command name is dropped, so each run function and AsksForHelp see only the command's own
    // arguments.
    const CliArgs rest(args.begin() + 1, args.end());
    if (AsksForHelp(rest)) {
      context.out.Write(CommandHelp(command));
      return kExitSuccess;
    }
    return command.run(rest, context);
  }
  context.err.Write("tramsel: unknown command " + args.front() + " (see tramsel --help)\n");
  return kExitUsage;
}

}  // namespace tramsel
