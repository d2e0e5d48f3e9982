// The toolpath of a parsed 3B program: where every move starts and ends in
// the XY plane, the centres of its arcs, the box around the whole path, and
// what in the program looks like a typing fault (a count length or counting
// axis that does not fit the move). The plot and check commands of the tool
// are built on it.
//
// Units are micrometres, the units of the program's numbers. The path starts
// at (0, 0); each move starts where the last one ended.
//
//   std::vector<int> lineNumbers;
//   if (ParseCodeDocument(editor, settings, ui, parsed, image, &lineNumbers)) {
//     ToolPath path = TraceToolPath(parsed, lineNumbers);
//   }
#pragma once

#include <cstdint>
#include <vector>

#include "code3b/parsed_line.h"
#include "common/text.h"

namespace tramsel {

struct PathPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PathPoint&) const = default;
};

enum class PathKind : uint8_t { Line, Arc, Stop };

struct PathMove {
  int line = 0;  // the editor line, counted from 1 as the parse messages count it
  PathKind kind = PathKind::Line;
  PathPoint from;
  PathPoint to;
  // Arcs only.
  PathPoint center;
  bool clockwise = false;
  // The points on the circle's axes (right, top, left, bottom of the circle)
  // the arc passes between `from` and `to`, in the order passed; at most four.
  std::vector<PathPoint> via;
  // The arc goes round the whole circle, once or more, before that last part.
  bool wholeTurns = false;
  bool warned = false;  // a warning concerns this move
};

struct PathBox {
  double xmin = 0;
  double ymin = 0;
  double xmax = 0;
  double ymax = 0;
  bool operator==(const PathBox&) const = default;
};

struct PathWarning {
  int line = 0;  // as PathMove::line
  Text text;     // without the line number
};

struct ToolPath {
  std::vector<PathMove> moves;  // moves and stops in program order
  PathPoint end;
  PathBox box;  // the start, every end point and the arcs' extreme points
  std::vector<PathWarning> warnings;
};

// Values beyond this many significant digits (1 km) are not drawn.
inline constexpr size_t kPathValueDigits = 9;

// The path of `parsed`; lineNumbers[i] is the editor line of parsed[i].
// Moves counted on U or V (a taper head's axes) and moves with a value of
// more than kPathValueDigits digits leave the position where it is and only
// draw a warning. An end line ends the path.
ToolPath TraceToolPath(const std::vector<ParsedLine>& parsed, const std::vector<int>& lineNumbers);

// A warning as the operator reads it, with its line: "2: 计数长度J为0".
Text WarningLine(const PathWarning& warning);

}  // namespace tramsel
