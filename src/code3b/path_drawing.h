// How a toolpath is drawn, alike in the plot command's SVG and in the code
// preview window: micrometres to pixels with Y up, the whole path fitted into
// an area with a margin, its colours and marks, the scale bar. For the window
// also the operator's zoom, what is visible of the path at that zoom (in
// whole pixels, leaving out what stays inside one pixel) and which move lies
// under the mouse.
//
//   PathViewport view;
//   view.Fit(path.box, {0, 0, width, height - kLegendHeight}, kWindowMargin);
//   PathStrokes strokes = StrokePath(path, view.transform(), {0, 0, width, height}, selected);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "code3b/code_geometry.h"
#include "common/text.h"

namespace tramsel {

struct DrawColour {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

inline constexpr DrawColour kBackgroundColour{0xff, 0xff, 0xff};
inline constexpr DrawColour kPathColour{0x1f, 0x5f, 0xbf};
inline constexpr DrawColour kWarnedColour{0xe0, 0x60, 0x0a};  // a move with a warning
inline constexpr DrawColour kStartColour{0x1a, 0x9a, 0x3a};
inline constexpr DrawColour kStopColour{0xd6, 0x20, 0x20};
inline constexpr DrawColour kScaleColour{0x00, 0x00, 0x00};
inline constexpr DrawColour kSelectedColour{0x9b, 0x30, 0xd0};  // the move chosen in the window

// Marks and the band below the drawing that holds the scale bar and the key,
// in pixels.
inline constexpr double kStartRadius = 6;
inline constexpr double kStopSize = 10;
inline constexpr double kLegendHeight = 50;

// The key's words.
inline constexpr TextView kStartKey = u"起点";
inline constexpr TextView kStopKey = u"暂停";
inline constexpr TextView kWarnedKey = u"有警告的行";

struct PixelPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct PixelRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

// The size a box is drawn at: no side below a hundredth of the other, nor
// below a hundredth of 1 mm, so that a path without extent (nothing drawn, or
// a straight line) still gets sensible proportions.
struct DrawnSize {
  double width;
  double height;
};
DrawnSize DrawnSizeOf(const PathBox& box);

// Micrometres to pixels: a scale and the pixel of the path's (0, 0); Y runs
// up on the path and down on the screen.
class PathTransform {
 public:
  PathTransform() = default;
  PathTransform(double scale, PixelPoint origin) : scale_(scale), origin_(origin) {}

  // The largest scale at which `box` (at its drawn size) fits `width` x `height`.
  static double FitScale(const PathBox& box, double width, double height);
  // `box` at `scale`, the centre of its drawn size at `centre`.
  static PathTransform Centred(const PathBox& box, double scale, PixelPoint centre);
  // `box` as large as it fits into `area` less `margin` on every side,
  // centred in it.
  static PathTransform Fit(const PathBox& box, const PixelRect& area, double margin);

  PixelPoint ToPixel(PathPoint p) const { return {origin_.x + p.x * scale_, origin_.y - p.y * scale_}; }
  PathPoint ToPath(PixelPoint p) const { return {(p.x - origin_.x) / scale_, (origin_.y - p.y) / scale_}; }
  // `factor` times the scale; the pixel `fixed` shows the same point as before.
  PathTransform ZoomedAbout(PixelPoint fixed, double factor) const;
  PathTransform Panned(double dx, double dy) const { return {scale_, {origin_.x + dx, origin_.y + dy}}; }

  double scale() const { return scale_; }  // pixels per micrometre
  PixelPoint origin() const { return origin_; }

 private:
  double scale_ = 1;
  PixelPoint origin_;
};

// The operator's view of a path: fitted, then zoomed by the wheel about the
// mouse and panned by dragging, until it is fitted again.
class PathViewport {
 public:
  // Each notch of the wheel zooms by this much.
  static constexpr double kZoomStep = 1.25;
  // How far the view zooms out and in, from the fitted scale.
  static constexpr double kLeastZoom = 1.0 / 16;
  static constexpr double kMostZoom = 1e6;

  void Fit(const PathBox& box, const PixelRect& area, double margin);
  // `wheelDelta` in the wheel's units (120 a notch, positive away from the
  // operator: in).
  void Zoom(PixelPoint fixed, int wheelDelta);
  void Pan(double dx, double dy) { transform_ = transform_.Panned(dx, dy); }

  const PathTransform& transform() const { return transform_; }

 private:
  PathTransform transform_;
  double fitScale_ = 1;
};

// The scale bar: the longest of 1, 2 or 5 times a power of ten millimetres
// that is at most `mostPixels` long at `scale`.
struct ScaleBar {
  double millimetres;
  double pixels;
};
ScaleBar ScaleBarFor(double mostPixels, double scale);
// Its label, "10 mm", "0.5 mm".
Text ScaleBarText(double millimetres);

// The legend in the band along the bottom of a page: the scale bar from
// `left`, at most `barPixels` long, and at the right the key: the start's
// mark, a stop's mark and a move with a warning, each with its word. Labels
// are placed by the left end of their baseline.
struct Legend {
  ScaleBar bar;
  PixelPoint barStart;  // the bar runs right from here, both ends ticked up
  double tick;
  PixelPoint barLabel;
  PixelPoint startMark;  // centres
  PixelPoint startLabel;
  PixelPoint stopMark;
  PixelPoint stopLabel;
  PixelPoint warnedFrom;
  PixelPoint warnedTo;
  PixelPoint warnedLabel;
};
Legend LegendOf(const PixelRect& page, double left, double barPixels, double scale);

// `value` with at most `decimals` decimals, without trailing zeros and
// without "-0": the same bytes on every platform.
std::string FixedNumber(double value, int decimals);

// What a window draws of a path at one transform, in whole pixels: each
// style's moves as polylines, lines cut at the edge of the visible area and
// arcs as arcs (a point every step short enough that no part of the arc lies
// more than a quarter pixel from the polyline, so they stay true at every
// zoom). A move that ends in the pixel where the last one ended adds no
// point: a path of 200,000 lines drawn whole costs no more points than it has
// pixels to show.
struct IntPoint {
  int32_t x;
  int32_t y;
  bool operator==(const IntPoint&) const = default;
};

struct Polylines {
  std::vector<IntPoint> points;
  std::vector<uint32_t> counts;  // points of each polyline, in order; each at least 2
};

struct PathStrokes {
  Polylines plain;
  Polylines warned;
  Polylines selected;
  std::vector<IntPoint> stops;  // the stops' centres, each pixel once, top to bottom
  std::optional<IntPoint> selectedStop;
  std::optional<IntPoint> start;  // nothing when outside the visible area
};

// `selected`: the index in path.moves of the move drawn in the selection's
// colour, if any.
PathStrokes StrokePath(const ToolPath& path, const PathTransform& transform, const PixelRect& visible,
                       std::optional<size_t> selected);

// The move under pixel `at`: the nearest move at most `reach` pixels away
// (a stop's mark counts as its whole square), the later one of equals, as
// the later one is drawn on top. Its index in path.moves.
std::optional<size_t> MoveAt(const ToolPath& path, const PathTransform& transform, PixelPoint at, double reach);

}  // namespace tramsel
