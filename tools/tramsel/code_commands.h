// The 3B code subcommands: check, encode and plot. Their output is a
// contract for scripts and tests; the help texts below describe it.
#pragma once

#include <string_view>

#include "cli.h"

namespace tramsel {

// check --geometry: the parse succeeded, the path draws warnings.
inline constexpr int kExitWarnings = 3;

// Help for check. Its exit statuses are the ones RunCheck returns: kExitSuccess, kExitFailure and
// kExitWarnings. Bad options or an unreadable file give kExitUsage instead, with the message on
// standard error.
inline constexpr std::string_view kCheckHelp =
    "  check [--geometry] [--jump-mode N] [--encoding NAME] FILE\n"
    "      Parses FILE as the program does when a transfer starts. Prints every\n"
    "      message the operator would see, one per line, on standard output;\n"
    "      nothing when the parse succeeds. Exit status 0 when the parse\n"
    "      succeeds, 1 when it fails.\n"
    "      --geometry        after a successful parse, also trace the path (as\n"
    "                        plot does) and print one line \"LINE: TEXT\" per\n"
    "                        warning, LINE the editor line as the parse messages\n"
    "                        count it: a line whose J is not its |x| (GX) or\n"
    "                        |y| (GY), an axis line (x = y = 0) not counted on\n"
    "                        its axis, an arc counted on the axis its end does\n"
    "                        not call for (GY near the X axis, GX near the Y\n"
    "                        axis), an arc of radius 0, J = 0, a move counted on\n"
    "                        U or V, a value of more than 9 digits. Exit status\n"
    "                        3 when there are warnings.\n"
    "      --jump-mode N     the jump code setting: 1 turns a \"/J\" line into a\n"
    "                        jump line, any other value only drops the \"/J\"\n"
    "                        (default 0)\n";

// Help for encode. The default capacity of 64 and the final "lines L report R" line match
// RunEncode, so scripts reading this output rely on both sides staying in step.
inline constexpr std::string_view kEncodeHelp =
    "  encode [--capacity N] [--jump-mode N] [--line-counter N] [--encoding NAME] FILE\n"
    "      Parses FILE and builds the transmission image. On success prints every\n"
    "      block, one per line, as its code bytes (printable ASCII), then a last\n"
    "      line \"lines L report R\": L the number of code lines, R the line-count\n"
    "      report sent at the end of a transfer. Exit status 0. On a failed parse\n"
    "      or build prints the messages as check does; exit status 1.\n"
    "      --capacity N      the machine's packet capacity: a block takes whole code\n"
    "                        lines while it stays below N - 7 bytes, and a line\n"
    "                        that alone reaches that has a block of its own\n"
    "                        (default 64)\n"
    "      --jump-mode N     as for check (default 0)\n"
    "      --line-counter N  the line counter setting: the report is L for 0 and\n"
    "                        \"0\" for any other value (default 0)\n";

// Help for plot. RunPlot checks --format before it reads FILE, so a bad format is reported even
// when the file is missing. Failing to write OUT gives kExitUsage.
inline constexpr std::string_view kPlotHelp =
    "  plot [--format svg|json] [-o OUT] [--jump-mode N] [--encoding NAME] FILE\n"
    "      Parses FILE as check does (a failed parse prints its messages, exit\n"
    "      status 1) and draws the path the wire takes, in micrometres, from\n"
    "      (0, 0). Lines end where their counting axis has moved J; arcs go\n"
    "      round until J is used up along the counting axis, summed over the\n"
    "      quadrants crossed. Written to OUT, or to standard output; exit\n"
    "      status 0, warnings or not.\n"
    "      --format svg      (the default) a standalone SVG drawing, Y up, fitted\n"
    "                        to the page: lines and arcs, moves with a warning in\n"
    "                        orange, the start (green) and each stop (red)\n"
    "                        marked, a scale bar in mm\n"
    "      --format json     one object: \"moves\", one per move and stop in order,\n"
    "                        {\"line\", \"kind\": \"line\"|\"arc\"|\"stop\", \"from\":\n"
    "                        [x, y], \"to\": [x, y]} and for arcs \"center\" and\n"
    "                        \"dir\": \"cw\"|\"ccw\"; \"end\", the last point;\n"
    "                        \"bbox\": [xmin, ymin, xmax, ymax] of the whole path,\n"
    "                        arcs included; \"warnings\": [{\"line\", \"text\"}] as\n"
    "                        check --geometry prints them. Coordinates to 0.001.\n"
    "      --jump-mode N     as for check (default 0)\n";

// Check reads the options and --jump-mode before the file. Without --geometry the parse keeps no
// line; with it, the traced path's warnings are printed one per line on standard output.
int RunCheck(const CliArgs& args, CliContext& context);
// Encode checks all three numbers before the file is read. Each parsed line goes straight into the
// block builder, and the editor is released before Finish, so the text and the blocks are not both
// held longer than needed.
int RunEncode(const CliArgs& args, CliContext& context);
// Plot names the SVG after FILE's text past the last slash or backslash, so "jobs/a.3b" gives
// "a.3b". With no slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
// name.
int RunPlot(const CliArgs& args, CliContext& context);

}  // namespace tramsel
