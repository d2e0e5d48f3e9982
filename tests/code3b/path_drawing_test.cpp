#include "code3b/path_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "code3b/trace_program.h"

namespace tramsel {
namespace {

// A 40 x 20 mm rectangle with R5 corners from (0, 0), as the shipped sample
// (a stop at (0, 5000) before the last corner).
const std::string kSample =
    "B5000 B0 B5000 GX L1\nB30000 B0 B30000 GX L1\nB0 B5000 B5000 GY NR4\nB0 B10000 B10000 GY L2\n"
    "B5000 B0 B5000 GX NR1\nB30000 B0 B30000 GX L3\nB0 B5000 B5000 GY NR2\nB0 B10000 B10000 GY L4\nD\n"
    "B5000 B0 B5000 GX NR3\nB5000 B0 B5000 GX L3\nDD\n";

// The arcs' centres and the points half way round them.
const PathPoint kCentres[] = {{35000, 5000}, {35000, 15000}, {5000, 15000}, {5000, 5000}};
PathPoint Halfway(int corner) {
  const double half = 5000 * std::numbers::sqrt2 / 2;
  const double sx[] = {1, 1, -1, -1}, sy[] = {-1, 1, 1, -1};
  return {kCentres[corner].x + sx[corner] * half, kCentres[corner].y + sy[corner] * half};
}

// With a margin of 20 the sample fits at 1/64 pixel per micrometre, exact in
// binary, so that pixels can be named.
constexpr PixelRect kWindow{0, 0, 665, 360};

double Apart(PixelPoint a, PixelPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
PixelPoint Pixel(IntPoint p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

void ExpectAt(PixelPoint got, PixelPoint expected) {
  EXPECT_NEAR(got.x, expected.x, 1e-9);
  EXPECT_NEAR(got.y, expected.y, 1e-9);
}

// How near the polylines come to a pixel.
double Nearest(const Polylines& lines, PixelPoint p) {
  double nearest = 1e300;
  size_t at = 0;
  for (uint32_t count : lines.counts) {
    for (size_t i = at; i + 1 < at + count; ++i) {
      const PixelPoint a = Pixel(lines.points[i]), b = Pixel(lines.points[i + 1]);
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      nearest = std::min(nearest, Apart(p, {a.x + t * dx, a.y + t * dy}));
    }
    at += count;
  }
  return nearest;
}

TEST(PathTransform, FitsTheBoxCentredWithinTheMarginYUp) {
  const PathTransform t = PathTransform::Fit({0, 0, 40000, 20000}, kWindow, 20);
  // 625 / 40000 is tighter than 320 / 20000: the width fills, the height is centred.
  EXPECT_EQ(t.scale(), 1.0 / 64);
  ExpectAt(t.ToPixel({0, 0}), {20, 336.25});
  ExpectAt(t.ToPixel({40000, 20000}), {645, 23.75});
  ExpectAt(t.ToPixel(t.ToPath({123, 45})), {123, 45});
}

TEST(PathTransform, PathsWithoutExtentGetSensibleProportions) {
  // Nothing drawn: a square of a hundredth of 1 mm round the start.
  const PathTransform empty = PathTransform::Fit({}, kWindow, 20);
  EXPECT_DOUBLE_EQ(empty.scale(), 32);
  ExpectAt(empty.ToPixel({0, 0}), {332.5, 180});
  // A straight line is drawn a hundredth as high as it is long.
  EXPECT_DOUBLE_EQ(PathTransform::FitScale({0, 0, 50000, 0}, 460, 260), 460.0 / 50000);
  EXPECT_DOUBLE_EQ(PathTransform::FitScale({0, 0, 0, 50000}, 460, 260), 260.0 / 50000);
}

TEST(PathViewport, ZoomsAboutTheMouseWithinItsLimitsAndFitsAgain) {
  PathViewport view;
  view.Fit({0, 0, 40000, 20000}, kWindow, 20);
  const double fitted = view.transform().scale();
  const PixelPoint mouse{100, 80};
  const PathPoint under = view.transform().ToPath(mouse);
  view.Zoom(mouse, 120);
  EXPECT_DOUBLE_EQ(view.transform().scale(), fitted * 1.25);
  ExpectAt(view.transform().ToPixel(under), mouse);
  view.Zoom(mouse, -240);
  EXPECT_NEAR(view.transform().scale(), fitted / 1.25, 1e-15);
  ExpectAt(view.transform().ToPixel(under), mouse);

  view.Zoom(mouse, 120 * 1000);
  EXPECT_DOUBLE_EQ(view.transform().scale(), fitted * PathViewport::kMostZoom);
  view.Zoom(mouse, -120 * 1000);
  EXPECT_DOUBLE_EQ(view.transform().scale(), fitted * PathViewport::kLeastZoom);

  view.Pan(30, -10);
  ExpectAt(view.transform().ToPixel(under), {mouse.x + 30, mouse.y - 10});
  view.Fit({0, 0, 40000, 20000}, kWindow, 20);
  ExpectAt(view.transform().ToPixel({0, 0}), {20, 336.25});
}

TEST(ScaleBar, IsTheLongestRoundLengthThatFits) {
  struct Case {
    double mostPixels;
    double scale;
    double millimetres;
    const char16_t* text;
  };
  for (const Case& c : {Case{240, 1.0 / 64, 10, u"10 mm"}, Case{50, 1.0 / 128, 5, u"5 mm"},
                        Case{30, 1, 0.02, u"0.02 mm"}, Case{100, 1.0 / 131072, 10000, u"10000 mm"},
                        Case{130, 0.25, 0.5, u"0.5 mm"}}) {
    const ScaleBar bar = ScaleBarFor(c.mostPixels, c.scale);
    EXPECT_DOUBLE_EQ(bar.millimetres, c.millimetres) << c.mostPixels << " at " << c.scale;
    EXPECT_NEAR(bar.pixels, c.millimetres * 1000 * c.scale, 1e-9);
    EXPECT_EQ(ScaleBarText(bar.millimetres), c.text);
  }
}

TEST(StrokePath, DrawsTheSampleAsOneClosedPolylineWithTrueArcs) {
  const ToolPath path = TraceProgram(kSample);
  const PathTransform t = PathTransform::Fit(path.box, kWindow, 20);
  const PathStrokes strokes = StrokePath(path, t, kWindow, std::nullopt);
  // One unbroken line from the start back to it; the stop is a mark of its own.
  ASSERT_EQ(strokes.plain.counts.size(), 1u);
  EXPECT_EQ(strokes.plain.points.front(), (IntPoint{20, 336}));
  EXPECT_EQ(strokes.plain.points.back(), (IntPoint{20, 336}));
  EXPECT_EQ(strokes.start, (IntPoint{20, 336}));
  EXPECT_EQ(strokes.stops, (std::vector<IntPoint>{{20, 258}}));
  EXPECT_TRUE(strokes.warned.points.empty());
  for (const PathMove& move : path.moves) EXPECT_LT(Nearest(strokes.plain, t.ToPixel(move.to)), 0.5);
  // Every corner passes half way round its arc, not along its chord (23 px
  // inside), and no drawn point leaves its circle by more than the rounding.
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_LT(Nearest(strokes.plain, t.ToPixel(Halfway(corner))), 1.0) << corner;
  }
  for (const IntPoint& p : strokes.plain.points) EXPECT_TRUE(MoveAt(path, t, Pixel(p), 1.0)) << p.x << "," << p.y;
}

TEST(StrokePath, LeavesOutWhatStaysInsideOnePixelAndKeepsWhatDoesNot) {
  // 20,000 moves of 1 um to and fro before a line of 100 mm: at 625 pixels
  // for the line they never leave the start's pixel.
  std::string program;
  for (int i = 0; i < 10000; ++i) program += "B1 B0 B1 GX L1\nB1 B0 B1 GX L3\n";
  program += "B100000 B0 B100000 GX L1\n";
  const ToolPath wiggles = TraceProgram(program);
  const PathTransform t = PathTransform::Fit(wiggles.box, kWindow, 20);
  EXPECT_EQ(StrokePath(wiggles, t, kWindow, std::nullopt).plain.points.size(), 2u);

  // A staircase of 10-pixel steps keeps every corner.
  std::string stairs;
  for (int i = 0; i < 10; ++i) stairs += "B1000 B0 B1000 GX L1\nB0 B1000 B1000 GY L2\n";
  const ToolPath steps = TraceProgram(stairs);
  const PathStrokes strokes = StrokePath(steps, PathTransform(0.01, {0, 300}), kWindow, std::nullopt);
  EXPECT_EQ(strokes.plain.points.size(), 21u);
  EXPECT_EQ(strokes.plain.counts, (std::vector<uint32_t>{21}));
}

TEST(StrokePath, ZoomedFarInDrawsOnlyWhatIsVisibleAndArcsStayTrue) {
  const ToolPath path = TraceProgram(kSample);
  PathViewport view;
  view.Fit(path.box, kWindow, 20);
  const PathPoint onArc = Halfway(1);
  for (int notches : {20, 40, 60}) {  // 87, 7,500 and 650,000 times the fit
    PathViewport zoomed = view;
    zoomed.Zoom(zoomed.transform().ToPixel(onArc), 120 * notches);
    const PathTransform& t = zoomed.transform();
    const PathStrokes strokes = StrokePath(path, t, kWindow, std::nullopt);
    ASSERT_FALSE(strokes.plain.points.empty()) << notches;
    EXPECT_LT(strokes.plain.points.size(), 2000u) << notches;
    const double radius = 5000 * t.scale();
    for (const IntPoint& p : strokes.plain.points) {
      EXPECT_TRUE(p.x >= -4 && p.x <= 669 && p.y >= -4 && p.y <= 364) << p.x << "," << p.y;
      EXPECT_NEAR(Apart(Pixel(p), t.ToPixel(kCentres[1])), radius, 1.0) << notches;
    }
    EXPECT_FALSE(strokes.start);
  }
}

TEST(StrokePath, StylesMovesByWarningAndSelection) {
  // Line 2 counts its arc on the wrong axis; line 4 is a stop.
  const ToolPath path = TraceProgram("B5000 B0 B5000 GX L1\nB0 B5000 B5000 GX NR4\nB5000 B0 B5000 GX L3\nD\n");
  ASSERT_TRUE(path.moves[1].warned);
  const PathTransform t = PathTransform::Fit(path.box, kWindow, 20);
  PathStrokes strokes = StrokePath(path, t, kWindow, std::nullopt);
  EXPECT_EQ(strokes.plain.counts.size(), 2u);
  EXPECT_EQ(strokes.warned.counts.size(), 1u);
  const double half = 5000 * std::numbers::sqrt2 / 2;
  EXPECT_LT(Nearest(strokes.warned, t.ToPixel({5000 + half, 5000 - half})), 1.0);
  EXPECT_TRUE(strokes.selected.points.empty());

  strokes = StrokePath(path, t, kWindow, 1);
  EXPECT_TRUE(strokes.warned.points.empty());
  EXPECT_EQ(strokes.selected.counts.size(), 1u);
  strokes = StrokePath(path, t, kWindow, 3);
  EXPECT_EQ(strokes.selectedStop, strokes.stops.front());
}

TEST(MoveAt, FindsTheMoveUnderTheMouse) {
  const ToolPath path = TraceProgram(kSample);
  const PathTransform t = PathTransform::Fit(path.box, kWindow, 20);
  struct Case {
    PathPoint at;
    double offsetPixels;  // straight down from it
    std::optional<size_t> move;
  };
  const PathPoint oppositeHalfway{2 * kCentres[1].x - Halfway(1).x, 2 * kCentres[1].y - Halfway(1).y};
  for (const Case& c : {
           Case{{20000, 0}, 3, 1},          // on the long bottom line
           Case{{20000, 0}, 6, {}},         // beyond the reach
           Case{Halfway(1), 0, 4},          // round the top right corner
           Case{oppositeHalfway, 0, {}},    // on its circle, but not on the arc
           Case{{0, 5000}, 4, 8},           // inside the stop's mark, over the line below it
           Case{{20000, 10000}, 0, {}},     // inside the rectangle
           Case{{0, 0}, 0, 10},             // where the first and the last move meet: the last
       }) {
    PixelPoint mouse = t.ToPixel(c.at);
    mouse.y += c.offsetPixels;
    EXPECT_EQ(MoveAt(path, t, mouse, 4), c.move) << c.at.x << "," << c.at.y << " +" << c.offsetPixels;
  }
}

}  // namespace
}  // namespace tramsel
