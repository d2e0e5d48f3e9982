#include "code3b/code_geometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "code3b/trace_program.h"

namespace tramsel {

void PrintTo(const PathPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const PathBox& b, std::ostream* os) {
  *os << "[" << b.xmin << ", " << b.ymin << ", " << b.xmax << ", " << b.ymax << "]";
}

namespace {

// The program's lines through the parse, as the tool traces them.
ToolPath Trace(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return TraceProgram(text);
}

std::vector<std::string> WarningTexts(const ToolPath& path) {
  std::vector<std::string> texts;
  for (const PathWarning& w : path.warnings) texts.push_back(ToUtf8(WarningLine(w)));
  return texts;
}

struct ExpectedMove {
  PathPoint to;
  std::optional<PathPoint> center = {};  // arcs
};

struct ShapeCase {
  std::string name;
  std::vector<std::string> program;
  std::vector<ExpectedMove> moves;
  PathBox box;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// A circle of radius 5000 cut as four quarter arcs, starting in quadrant
// `first` (0 to 3, counted in the direction of travel from the +X axis for
// counter-clockwise, from the +Y axis for clockwise). Each quarter ends on an
// axis, so its counting axis is the other one.
ShapeCase QuarterCircle(bool clockwise, int first) {
  // A quarter from each axis point, in the direction of travel: its text and
  // its start relative to the centre.
  struct Quarter {
    std::string text;
    PathPoint start;
  };
  const Quarter ccw[] = {{"B5000 B0 B5000 GX NR1", {5000, 0}},
                         {"B0 B5000 B5000 GY NR2", {0, 5000}},
                         {"B5000 B0 B5000 GX NR3", {-5000, 0}},
                         {"B0 B5000 B5000 GY NR4", {0, -5000}}};
  const Quarter cw[] = {{"B0 B5000 B5000 GY SR1", {0, 5000}},
                        {"B5000 B0 B5000 GX SR4", {5000, 0}},
                        {"B0 B5000 B5000 GY SR3", {0, -5000}},
                        {"B5000 B0 B5000 GX SR2", {-5000, 0}}};
  const Quarter* quarters = clockwise ? cw : ccw;
  const PathPoint center{-quarters[first].start.x, -quarters[first].start.y};
  ShapeCase shape{std::string(clockwise ? "cw" : "ccw") + "_quarters_from_" + std::to_string(first), {}, {},
                  {center.x - 5000, center.y - 5000, center.x + 5000, center.y + 5000}};
  for (int k = 0; k < 4; ++k) {
    const Quarter& quarter = quarters[(first + k) % 4];
    const Quarter& next = quarters[(first + k + 1) % 4];
    shape.program.push_back(quarter.text);
    shape.moves.push_back({{center.x + next.start.x, center.y + next.start.y}, center});
  }
  return shape;
}

std::vector<ShapeCase> ShapeCases() {
  std::vector<ShapeCase> cases = {
      {"square_cw",
       {"B0 B10000 B10000 GY L2", "B10000 B0 B10000 GX L1", "B0 B10000 B10000 GY L4", "B10000 B0 B10000 GX L3"},
       {{{0, 10000}}, {{10000, 10000}}, {{10000, 0}}, {{0, 0}}},
       {0, 0, 10000, 10000}},
      {"square_ccw",
       {"B10000 B0 B10000 GX L1", "B0 B10000 B10000 GY L2", "B10000 B0 B10000 GX L3", "B0 B10000 B10000 GY L4"},
       {{{10000, 0}}, {{10000, 10000}}, {{0, 10000}}, {{0, 0}}},
       {0, 0, 10000, 10000}},
      // Whole circles of radius 5000 in one arc, from each axis point
      // (ending on the X axis calls for GY, on the Y axis for GX).
      {"circle_NR1", {"B5000 B0 B20000 GY NR1"}, {{{0, 0}, {{-5000, 0}}}}, {-10000, -5000, 0, 5000}},
      {"circle_NR2", {"B0 B5000 B20000 GX NR2"}, {{{0, 0}, {{0, -5000}}}}, {-5000, -10000, 5000, 0}},
      {"circle_NR3", {"B5000 B0 B20000 GY NR3"}, {{{0, 0}, {{5000, 0}}}}, {0, -5000, 10000, 5000}},
      {"circle_NR4", {"B0 B5000 B20000 GX NR4"}, {{{0, 0}, {{0, 5000}}}}, {-5000, 0, 5000, 10000}},
      {"circle_SR1", {"B0 B5000 B20000 GX SR1"}, {{{0, 0}, {{0, -5000}}}}, {-5000, -10000, 5000, 0}},
      {"circle_SR2", {"B5000 B0 B20000 GY SR2"}, {{{0, 0}, {{5000, 0}}}}, {0, -5000, 10000, 5000}},
      {"circle_SR3", {"B0 B5000 B20000 GX SR3"}, {{{0, 0}, {{0, 5000}}}}, {-5000, 0, 5000, 10000}},
      {"circle_SR4", {"B5000 B0 B20000 GY SR4"}, {{{0, 0}, {{-5000, 0}}}}, {-10000, -5000, 0, 5000}},
      // From inside a quadrant: start (3000, 4000) from the centre.
      {"circle_inside_quadrant", {"B3000 B4000 B20000 GX NR1"}, {{{0, 0}, {{-3000, -4000}}}},
       {-8000, -9000, 2000, 1000}},
      // More than a turn: the second turn's 5000 on X ends a quarter on.
      {"circle_and_a_quarter", {"B5000 B0 B25000 GX NR1"}, {{{-5000, 5000}, {{-5000, 0}}}},
       {-10000, -5000, 0, 5000}},
      // A slot 10000 long and 4000 wide: two lines, two half circles.
      {"slot",
       {"B10000 B0 B10000 GX L1", "B0 B2000 B4000 GX NR4", "B10000 B0 B10000 GX L3", "B0 B2000 B4000 GX NR2"},
       {{{10000, 0}}, {{10000, 4000}, {{10000, 2000}}}, {{0, 4000}}, {{0, 0}, {{0, 2000}}}},
       {-2000, 0, 12000, 4000}},
      // Axis lines written with x = y = 0 (empty numbers are 0).
      {"zero_coordinate_lines",
       {"B B B5000 GX L1", "B0 B0 B3000 GY L2", "B B B5000 GX L3", "BBB3000GYL4"},
       {{{5000, 0}}, {{5000, 3000}}, {{0, 3000}}, {{0, 0}}},
       {0, 0, 5000, 3000}},
      // 45 degrees: either counting axis is right, for lines and arc ends.
      {"diamond_45",
       {"B4000 B4000 B4000 GX L1", "B4000 B4000 B4000 GY L2", "B4000 B4000 B4000 GX L3", "B4000 B4000 B4000 GY L4"},
       {{{4000, 4000}}, {{0, 8000}}, {{-4000, 4000}}, {{0, 0}}},
       {-4000, 0, 4000, 8000}},
      {"arc_ends_45",
       {"B5000 B5000 B10000 GX NR1", "B5000 B5000 B10000 GY NR4"},
       {{{-10000, 0}, {{-5000, -5000}}}, {{-10000, 10000}, {{-15000, 5000}}}},
       {-10000, 0, 0, 10000}},
  };
  for (bool clockwise : {false, true}) {
    for (int first = 0; first < 4; ++first) cases.push_back(QuarterCircle(clockwise, first));
  }
  return cases;
}

class KnownShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(KnownShape, EndsCentresAndBoxAreExactWithoutWarnings) {
  const ShapeCase& shape = GetParam();
  std::vector<std::string> program = {"; a comment line above the program"};
  program.insert(program.end(), shape.program.begin(), shape.program.end());
  program.push_back("DD");
  const ToolPath path = Trace(program);

  ASSERT_EQ(path.moves.size(), shape.moves.size());
  for (size_t i = 0; i < shape.moves.size(); ++i) {
    const PathMove& move = path.moves[i];
    SCOPED_TRACE("move " + std::to_string(i));
    EXPECT_EQ(move.line, static_cast<int>(i) + 2);
    EXPECT_EQ(move.from, i == 0 ? PathPoint{} : path.moves[i - 1].to);
    EXPECT_EQ(move.to, shape.moves[i].to);
    EXPECT_EQ(move.kind, shape.moves[i].center ? PathKind::Arc : PathKind::Line);
    if (shape.moves[i].center) {
      EXPECT_EQ(move.center, *shape.moves[i].center);
    }
  }
  EXPECT_EQ(path.end, shape.moves.back().to);
  EXPECT_EQ(path.box, shape.box);
  EXPECT_EQ(WarningTexts(path), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Geometry, KnownShape, ::testing::ValuesIn(ShapeCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Geometry, ArcsPassTheirAxisPointsInOrder) {
  const ToolPath path = Trace({"B3000 B4000 B20000 GX NR1", "B0 B5000 B10000 GX SR1"});
  ASSERT_EQ(path.moves.size(), 2u);
  // A whole turn from inside the first quadrant passes all four.
  EXPECT_EQ(path.moves[0].via, (std::vector<PathPoint>{{-3000, 1000}, {-8000, -4000}, {-3000, -9000}, {2000, -4000}}));
  EXPECT_FALSE(path.moves[0].clockwise);
  EXPECT_FALSE(path.moves[0].wholeTurns);
  // A clockwise half from the top passes the right-hand point only.
  EXPECT_TRUE(path.moves[1].clockwise);
  EXPECT_EQ(path.moves[1].via, (std::vector<PathPoint>{{5000, -5000}}));
  EXPECT_EQ(path.moves[1].to, (PathPoint{0, -10000}));

  // A turn and a quarter: the whole turn, then the quarter to the top.
  const ToolPath more = Trace({"B5000 B0 B25000 GX NR1"});
  ASSERT_EQ(more.moves.size(), 1u);
  EXPECT_TRUE(more.moves[0].wholeTurns);
  EXPECT_EQ(more.moves[0].via, std::vector<PathPoint>{});
}

TEST(Geometry, StopsSitWhereTheWireIsAndTheEndLineEndsThePath) {
  const ToolPath path = Trace({"B5000 B0 B5000 GX L1", "D", "B0 B5000 B5000 GY L2", "DD", "B9 B9 B9 GX L1"});
  ASSERT_EQ(path.moves.size(), 3u);
  EXPECT_EQ(path.moves[1].kind, PathKind::Stop);
  EXPECT_EQ(path.moves[1].line, 2);
  EXPECT_EQ(path.moves[1].from, (PathPoint{5000, 0}));
  EXPECT_EQ(path.moves[1].to, (PathPoint{5000, 0}));
  EXPECT_EQ(path.end, (PathPoint{5000, 5000}));
}

struct WarningCase {
  std::string name;
  std::string faulty;  // the one faulty line
  std::string warning;
  PathPoint end;       // where the path stands after it
  bool drawn;          // whether the faulty move is drawn
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class OneFault : public ::testing::TestWithParam<WarningCase> {};

// The faulty line is line 3, after a comment and a correct move to (1000, 0).
TEST_P(OneFault, DrawsExactlyItsWarning) {
  const WarningCase& fault = GetParam();
  const ToolPath path = Trace({";", "B1000 B0 B1000 GX L1", fault.faulty, "DD"});
  EXPECT_EQ(WarningTexts(path), std::vector<std::string>{"3: " + fault.warning});
  EXPECT_EQ(path.end, fault.end);
  ASSERT_EQ(path.moves.size(), fault.drawn ? 2u : 1u);
  EXPECT_FALSE(path.moves[0].warned);
  if (fault.drawn) {
    EXPECT_TRUE(path.moves[1].warned);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, OneFault,
    ::testing::Values(
        // The machine stops after J on the counting axis: 4000 of 5000.
        WarningCase{"line_j_short", "B5000 B0 B4000 GX L1", "直线的计数长度J为4000, 应等于X段的值5000",
                    {5000, 0}, true},
        WarningCase{"line_j_long_on_y", "B3000 B4000 B6000 GY L2", "直线的计数长度J为6000, 应等于Y段的值4000",
                    {1000 - 4500, 6000}, true},
        // Counted on X while it does not move along X: drawn as written.
        WarningCase{"line_counted_on_still_axis", "B0 B4000 B4000 GX L2",
                    "直线的计数长度J为4000, 应等于X段的值0", {1000, 4000}, true},
        WarningCase{"zero_line_wrong_axis", "B0 B0 B5000 GY L3", "沿坐标轴的直线L3应以GX计数", {-4000, 0}, true},
        WarningCase{"arc_wrong_axis", "B5000 B0 B5000 GY NR1", "圆弧终点靠近Y轴, 应以GX计数", {-4000, 5000},
                    true},
        WarningCase{"arc_wrong_axis_near_x", "B0 B5000 B5000 GX SR1", "圆弧终点靠近X轴, 应以GY计数",
                    {6000, -5000}, true},
        WarningCase{"arc_radius_0", "B0 B0 B5000 GX NR1", "圆弧半径为0", {1000, 0}, true},
        WarningCase{"line_j_0", "B5000 B0 B0 GX L1", "计数长度J为0", {1000, 0}, true},
        WarningCase{"line_j_0_on_still_axis", "B0 B4000 B0 GX L2", "计数长度J为0", {1000, 0}, true},
        WarningCase{"arc_j_0", "B5000 B0 B GY NR1", "计数长度J为0", {1000, 0}, true},
        WarningCase{"taper_axis", "B5000 B0 B5000 GU L1", "以GU计数, 不在XY平面内, 未绘出", {1000, 0}, false},
        WarningCase{"value_beyond_9_digits", "B1000000000 B0 B1000000000 GX L1", "数值超过9位, 未绘出",
                    {1000, 0}, false}),
    [](const auto& info) { return info.param.name; });

TEST(Geometry, LeadingZerosAndNineDigitValuesAreNumbers) {
  const ToolPath path = Trace({"B000999999999 B0 B999999999 GX L1"});
  EXPECT_EQ(WarningTexts(path), std::vector<std::string>{});
  EXPECT_EQ(path.end, (PathPoint{999999999, 0}));
}

}  // namespace
}  // namespace tramsel
