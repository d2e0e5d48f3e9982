/*
 * Splits a subcommand's arguments into valued options, flags and operands in one left-to-right
 * pass, and parses an option's value as an int. Both write their message on the context's error
 * writer and return nothing on bad input.
 */
#include "cli.h"

#include <algorithm>
#include <charconv>

namespace tramsel {

std::optional<CliOptions> ReadOptions(std::string_view command, const CliArgs& args,
                                      const std::vector<std::string_view>& known, CliContext& context,
                                      const std::vector<std::string_view>& flags) {
  CliOptions options;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto listed = [&arg](const std::vector<std::string_view>& names) {
      return std::find(names.begin(), names.end(), arg) != names.end();
    };
    const bool isKnown = listed(known);  // a short option such as "-o" too
    // Anything not listed in known and not starting with "--" is an operand, so an unlisted "-x"
    // or a lone "-" passes through. For example {"-o", "out", "--", "--x"} with "-o" known gives
    // -o = out and the operand "--x".
    if (optionsEnded || !(isKnown || (arg.size() >= 2 && arg.compare(0, 2, "--") == 0))) {
      options.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (listed(flags)) {
      options.flags.insert(arg);
      continue;
    }
    if (!isKnown) {
      context.err.Write("tramsel " + std::string(command) + ": unknown option " + arg + "\n");
      return std::nullopt;
    }
    if (i + 1 == args.size()) {
      context.err.Write("tramsel " + std::string(command) + ": " + arg + " needs a value\n");
      return std::nullopt;
    }
    // The next argument is taken as the value even if it begins with "--", and a repeated option
    // keeps its last value.
    options.values[arg] = args[++i];
  }
  return options;
}

std::optional<int> IntOption(std::string_view command, const CliOptions& options, std::string_view name,
                             int fallback, CliContext& context) {
  auto found = options.values.find(name);
  if (found == options.values.end()) return fallback;
  const std::string& text = found->second;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars rejects empty text, a leading "+" or space, and numbers outside int. With a
  // trailing rest such as "12x", end stops short of the text's end.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    context.err.Write("tramsel " + std::string(command) + ": " + std::string(name) +
                      " needs a whole number, not '" + text + "'\n");
    return std::nullopt;
  }
  return value;
}

}  // namespace tramsel
