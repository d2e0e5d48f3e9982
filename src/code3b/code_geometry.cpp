#include "code3b/code_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

// How a move is traced.
//
// Lines L1 to L4: x and y are the distances from the move's start to its
// end, the word gives their signs (L1 +x +y, L2 -x +y, L3 -x -y, L4 +x -y).
// The machine counts J steps along the counting axis, so the end is the
// point on the direction (x, y) whose counted coordinate has moved J:
// J / x of the way for GX, J / y for GY. When x and y are both 0 the line
// runs J along the word's axis (L1 +X, L2 +Y, L3 -X, L4 -Y).
//
// Arcs: x and y are the start's distances from the centre, the word gives
// their signs as for lines (NR1 and SR1 +x +y, ...); NR turns
// counter-clockwise, SR clockwise. The wire goes round until the distance
// travelled along the counting axis, summed over every quadrant it crosses,
// reaches J: in each quadrant the counted coordinate runs monotonically
// from where the wire is to the axis point ahead, so the walk below takes
// whole quadrants while J lasts and then sets the counted coordinate c of
// the end exactly and the other one to +-sqrt(R^2 - c^2). A full turn is
// 4R on either axis; whole turns beyond the first are dropped before the
// walk.
//
// Everything is double arithmetic on whole micrometres. Sums, differences
// and the squares R^2 = x^2 + y^2 are exact while values stay below 2^26
// (67 m, far beyond any workpiece): only the square root and the fraction
// J / x of a line whose J is not its length round. So the ends of lines
// written with J equal to their length, points on a circle's axes and arc
// ends whose coordinates are whole (45 degrees among them) are exact.
namespace tramsel {

namespace {

struct WordShape {
  bool arc;
  bool clockwise;
  int sx;          // sign of x
  int sy;          // sign of y
  PathPoint axis;  // the direction of a line written with x = y = 0
};

const WordShape& ShapeOf(MoveWord word) {
  static constexpr WordShape kShapes[] = {
      {false, false, +1, +1, {+1, 0}}, {false, false, -1, +1, {0, +1}},
      {false, false, -1, -1, {-1, 0}}, {false, false, +1, -1, {0, -1}},
      {true, true, +1, +1, {}},        {true, true, -1, +1, {}},
      {true, true, -1, -1, {}},        {true, true, +1, -1, {}},
      {true, false, +1, +1, {}},       {true, false, -1, +1, {}},
      {true, false, -1, -1, {}},       {true, false, +1, -1, {}},
  };
  return kShapes[static_cast<int>(word)];
}

// The value of a field's digits; nothing when it has more significant
// digits than are drawn.
std::optional<double> ValueOf(std::string_view digits) {
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0.0;
  digits.remove_prefix(first);
  if (digits.size() > kPathValueDigits) return std::nullopt;
  double value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The digits as a number is written, for messages.
Text DigitsText(std::string_view digits) {
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return u"0";
  return Text(digits.begin() + first, digits.end());
}

// The quadrant (1 to 4) the wire goes through next from point p (relative to
// the centre, not the centre itself). A point on an axis belongs to the
// quadrant it enters.
int QuadrantAhead(PathPoint p, bool clockwise) {
  if (clockwise) {
    if (p.x >= 0 && p.y > 0) return 1;
    if (p.x > 0 && p.y <= 0) return 4;
    if (p.x <= 0 && p.y < 0) return 3;
    return 2;
  }
  if (p.x > 0 && p.y >= 0) return 1;
  if (p.x <= 0 && p.y > 0) return 2;
  if (p.x < 0 && p.y <= 0) return 3;
  return 4;
}

// The axis point at which the wire leaves the quadrant.
PathPoint QuadrantExit(int quadrant, bool clockwise, double radius) {
  static constexpr PathPoint kCounterClockwise[] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  static constexpr PathPoint kClockwise[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  const PathPoint unit = (clockwise ? kClockwise : kCounterClockwise)[quadrant - 1];
  return {unit.x * radius, unit.y * radius};
}

void Include(PathBox& box, PathPoint p) {
  box.xmin = std::min(box.xmin, p.x);
  box.ymin = std::min(box.ymin, p.y);
  box.xmax = std::max(box.xmax, p.x);
  box.ymax = std::max(box.ymax, p.y);
}

PathPoint Offset(PathPoint p, double dx, double dy) { return {p.x + dx, p.y + dy}; }

class Tracer {
 public:
  explicit Tracer(ToolPath& path) : path_(path) {}

  void Stop(int line) {
    PathMove move;
    move.line = line;
    move.kind = PathKind::Stop;
    move.from = move.to = at_;
    path_.moves.push_back(move);
  }

  void Move(const ParsedLine& parsed, int line) {
    if (parsed.axis() == MoveAxis::U || parsed.axis() == MoveAxis::V) {
      Warn(line, Text(u"以G") + (parsed.axis() == MoveAxis::U ? u"U" : u"V") + u"计数, 不在XY平面内, 未绘出");
      return;
    }
    const std::optional<double> x = ValueOf(parsed.x());
    const std::optional<double> y = ValueOf(parsed.y());
    const std::optional<double> j = ValueOf(parsed.j());
    if (!x || !y || !j) {
      Warn(line, u"数值超过9位, 未绘出");
      return;
    }
    const WordShape& shape = ShapeOf(parsed.word());
    PathMove move;
    move.line = line;
    move.from = at_;
    const size_t warningsBefore = path_.warnings.size();
    if (*j == 0) Warn(line, u"计数长度J为0");
    if (shape.arc) {
      Arc(parsed, shape, *x, *y, *j, move);
    } else {
      Line(parsed, shape, *x, *y, *j, move);
    }
    move.warned = path_.warnings.size() > warningsBefore;
    at_ = move.to;
    Include(path_.box, at_);
    path_.moves.push_back(std::move(move));
  }

  PathPoint at() const { return at_; }

 private:
  void Warn(int line, Text text) { path_.warnings.push_back({line, std::move(text)}); }

  void Line(const ParsedLine& parsed, const WordShape& shape, double x, double y, double j, PathMove& move) {
    const bool countX = parsed.axis() == MoveAxis::X;
    move.kind = PathKind::Line;
    if (x == 0 && y == 0) {
      move.to = Offset(at_, shape.axis.x * j, shape.axis.y * j);
      const bool axisIsX = shape.axis.x != 0;
      if (j != 0 && countX != axisIsX) {
        Warn(move.line, Text(u"沿坐标轴的直线") + Text(WordName(parsed.word())) + u"应以G" + (axisIsX ? u"X" : u"Y") +
                            u"计数");
      }
      return;
    }
    const double counted = countX ? x : y;
    if (j != 0 && j != counted) {
      Warn(move.line, u"直线的计数长度J为" + DigitsText(parsed.j()) + u", 应等于" + (countX ? u"X" : u"Y") +
                          u"段的值" + DigitsText(countX ? parsed.x() : parsed.y()));
    }
    // A line that does not move along its counting axis has no point where
    // that axis has moved J: it is drawn to where its x and y say, unless J
    // is 0 and the machine does not move at all.
    double share = j == 0 ? 0 : 1;
    if (counted != 0) share = j / counted;
    move.to = Offset(at_, shape.sx * x * share, shape.sy * y * share);
  }

  void Arc(const ParsedLine& parsed, const WordShape& shape, double x, double y, double j, PathMove& move) {
    const bool countX = parsed.axis() == MoveAxis::X;
    move.kind = PathKind::Arc;
    move.clockwise = shape.clockwise;
    const PathPoint start{shape.sx * x, shape.sy * y};
    move.center = Offset(at_, -start.x, -start.y);
    const double squared = x * x + y * y;
    if (squared == 0) {
      Warn(move.line, u"圆弧半径为0");
      move.to = at_;
      return;
    }
    const double radius = std::sqrt(squared);
    double remaining = j;
    if (const double turn = 4 * radius; remaining > turn) {
      remaining -= (std::ceil(remaining / turn) - 1) * turn;
      move.wholeTurns = true;
      for (int quadrant = 1; quadrant <= 4; ++quadrant) {
        const PathPoint p = QuadrantExit(quadrant, false, radius);
        Include(path_.box, Offset(move.center, p.x, p.y));
      }
    }
    PathPoint p = start;
    // At most five quadrants (a whole turn from inside one); the bound only
    // guards against rounding.
    for (int step = 0; step < 8 && remaining > 0; ++step) {
      const int quadrant = QuadrantAhead(p, shape.clockwise);
      const PathPoint exit = QuadrantExit(quadrant, shape.clockwise, radius);
      const double from = countX ? p.x : p.y;
      const double to = countX ? exit.x : exit.y;
      const double room = std::abs(to - from);
      if (remaining < room) {
        const double c = from + (to > from ? remaining : -remaining);
        const double other = std::sqrt(std::max(0.0, squared - c * c));
        const bool upper = quadrant <= 2;
        const bool right = quadrant == 1 || quadrant == 4;
        p = countX ? PathPoint{c, upper ? other : -other} : PathPoint{right ? other : -other, c};
        break;
      }
      remaining -= room;
      p = exit;
      if (remaining > 0) {
        move.via.push_back(Offset(move.center, p.x, p.y));
        Include(path_.box, move.via.back());
      }
    }
    move.to = Offset(move.center, p.x, p.y);
    // The axis the end calls for: GY near the X axis, GX near the Y axis.
    if (j != 0 && std::abs(p.x) != std::abs(p.y) && countX != (std::abs(p.x) < std::abs(p.y))) {
      const bool nearX = std::abs(p.x) > std::abs(p.y);
      Warn(move.line, Text(u"圆弧终点靠近") + (nearX ? u"X" : u"Y") + u"轴, 应以G" + (nearX ? u"Y" : u"X") + u"计数");
    }
  }

  ToolPath& path_;
  PathPoint at_;
};

}  // namespace

ToolPath TraceToolPath(const std::vector<ParsedLine>& parsed, const std::vector<int>& lineNumbers) {
  ToolPath path;
  Tracer tracer(path);
  for (size_t i = 0; i < parsed.size(); ++i) {
    const int line = i < lineNumbers.size() ? lineNumbers[i] : 0;
    const ParsedLine& one = parsed[i];
    if (one.kind() == LineKind::End) break;
    if (one.kind() == LineKind::Stop) {
      tracer.Stop(line);
    } else {
      tracer.Move(one, line);
    }
  }
  path.end = tracer.at();
  return path;
}

Text WarningLine(const PathWarning& warning) { return DecimalText(warning.line) + u": " + warning.text; }

}  // namespace tramsel
