#include "code3b/path_drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace tramsel {

namespace {

constexpr double kTurn = 2 * std::numbers::pi;

// How far outside the visible area strokes still reach, so that a wide pen
// is not seen to end at the edge.
constexpr double kClipSlack = 4;

// No point of an arc lies farther than this from its polyline, in pixels.
constexpr double kArcTolerance = 0.25;

// A length of 1, 2 or 5 times a power of ten, at most `most`.
double RoundLength(double most) {
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (double step : {5.0, 2.0, 1.0}) {
    if (step * power <= most) return step * power;
  }
  return power;
}

double Distance(PathPoint a, PathPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// An arc as angles: where it starts on its circle and how far it turns, in
// its own direction; a whole turn for one that goes round once or more.
struct ArcAngles {
  double start;
  double sweep;
};

ArcAngles AnglesOf(const PathMove& move) {
  const double start = std::atan2(move.from.y - move.center.y, move.from.x - move.center.x);
  if (move.wholeTurns) return {start, kTurn};
  const double end = std::atan2(move.to.y - move.center.y, move.to.x - move.center.x);
  double sweep = std::fmod(move.clockwise ? start - end : end - start, kTurn);
  if (sweep < 0) sweep += kTurn;
  // Back at its start after passing the axis points: once round.
  if (sweep == 0 && !move.via.empty()) sweep = kTurn;
  return {start, sweep};
}

PathPoint OnCircle(const PathMove& move, double radius, double angle) {
  return {move.center.x + radius * std::cos(angle), move.center.y + radius * std::sin(angle)};
}

// Where on the arc (0 to the sweep, in its direction) the angle lies.
double TurnTo(const PathMove& move, double start, double angle) {
  double t = std::fmod(move.clockwise ? start - angle : angle - start, kTurn);
  return t < 0 ? t + kTurn : t;
}

double DistanceToSegment(PathPoint p, PathPoint a, PathPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double squared = dx * dx + dy * dy;
  if (squared == 0) return Distance(p, a);
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / squared, 0.0, 1.0);
  return Distance(p, {a.x + t * dx, a.y + t * dy});
}

double DistanceToArc(PathPoint p, const PathMove& move) {
  const double radius = Distance(move.from, move.center);
  const double fromCentre = Distance(p, move.center);
  if (radius == 0) return fromCentre;
  const ArcAngles angles = AnglesOf(move);
  if (TurnTo(move, angles.start, std::atan2(p.y - move.center.y, p.x - move.center.x)) <= angles.sweep) {
    return std::abs(fromCentre - radius);
  }
  return std::min(Distance(p, move.from), Distance(p, move.to));
}

// Cuts the segment a-b to the rectangle (Liang-Barsky); false when nothing
// of it is inside.
bool ClipSegment(PixelPoint& a, PixelPoint& b, const PixelRect& rect) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {a.x - rect.left, rect.right - a.x, a.y - rect.top, rect.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const PixelPoint start = a;
  if (t0 > 0) a = {start.x + t0 * dx, start.y + t0 * dy};
  if (t1 < 1) b = {start.x + t1 * dx, start.y + t1 * dy};
  return true;
}

IntPoint Rounded(PixelPoint p) { return {static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))}; }

bool Inside(PixelPoint p, const PixelRect& rect, double reach) {
  return p.x >= rect.left - reach && p.x <= rect.right + reach && p.y >= rect.top - reach &&
         p.y <= rect.bottom + reach;
}

class Stroker {
 public:
  Stroker(const PathTransform& transform, const PixelRect& visible)
      : transform_(transform),
        clip_{visible.left - kClipSlack, visible.top - kClipSlack, visible.right + kClipSlack,
              visible.bottom + kClipSlack} {}

  void Line(Polylines& out, PathPoint from, PathPoint to) {
    Segment(out, transform_.ToPixel(from), transform_.ToPixel(to));
  }

  void Arc(Polylines& out, const PathMove& move) {
    const double radius = Distance(move.from, move.center);
    if (radius == 0) return;
    const double pixels = radius * transform_.scale();
    // An arc inside one pixel is drawn as its chord.
    if (pixels < 0.5) {
      Line(out, move.from, move.to);
      return;
    }
    const ArcAngles angles = AnglesOf(move);
    const double step = 2 * std::acos(1 - std::min(1.0, kArcTolerance / pixels));
    for (const auto& [first, last] : VisibleParts(move, pixels, angles)) {
      const int steps = std::max(1, static_cast<int>(std::ceil((last - first) / step)));
      PixelPoint previous = ArcPixel(move, radius, angles, first);
      for (int i = 1; i <= steps; ++i) {
        const double t = i == steps ? last : first + (last - first) * i / steps;
        const PixelPoint next = ArcPixel(move, radius, angles, t);
        Segment(out, previous, next);
        previous = next;
      }
    }
  }

 private:
  // The point `t` along the arc; its ends exactly where the move starts and
  // ends, so that it meets its neighbours.
  PixelPoint ArcPixel(const PathMove& move, double radius, const ArcAngles& angles, double t) const {
    if (t == 0) return transform_.ToPixel(move.from);
    if (t == angles.sweep && !move.wholeTurns) return transform_.ToPixel(move.to);
    const double angle = angles.start + (move.clockwise ? -t : t);
    return transform_.ToPixel(OnCircle(move, radius, angle));
  }

  // The parts of the arc (as distances along it) that may be visible: those
  // within the circle round the clip rectangle. A large arc zoomed far in
  // is only stepped through where it can be seen.
  std::vector<std::pair<double, double>> VisibleParts(const PathMove& move, double radius,
                                                      const ArcAngles& angles) const {
    const PixelPoint centre = transform_.ToPixel(move.center);
    const PixelPoint middle{(clip_.left + clip_.right) / 2, (clip_.top + clip_.bottom) / 2};
    const double reach = std::hypot(clip_.width(), clip_.height()) / 2;
    const double apart = std::hypot(middle.x - centre.x, middle.y - centre.y);
    if (std::abs(apart - radius) > reach) return {};
    if (apart + radius <= reach || apart == 0) return {{0.0, angles.sweep}};
    // The circle's points within `reach` of the middle lie within `half`
    // of the angle towards it.
    const double cosine = (radius * radius + apart * apart - reach * reach) / (2 * radius * apart);
    const double half = std::acos(std::clamp(cosine, -1.0, 1.0));
    if (half >= std::numbers::pi) return {{0.0, angles.sweep}};
    const double towards = std::atan2(centre.y - middle.y, middle.x - centre.x);  // Y up
    const double low = TurnTo(move, angles.start, towards) - half;
    std::vector<std::pair<double, double>> parts;
    for (double from : {low - kTurn, low, low + kTurn}) {
      const double first = std::max(from, 0.0), last = std::min(from + 2 * half, angles.sweep);
      if (first < last) parts.emplace_back(first, last);
    }
    return parts;
  }

  void Segment(Polylines& out, PixelPoint a, PixelPoint b) {
    if (!ClipSegment(a, b, clip_)) return;
    const IntPoint from = Rounded(a), to = Rounded(b);
    if (from == to) return;
    if (!out.counts.empty() && out.points.back() == from) {
      out.points.push_back(to);
      ++out.counts.back();
      return;
    }
    out.points.push_back(from);
    out.points.push_back(to);
    out.counts.push_back(2);
  }

  const PathTransform& transform_;
  PixelRect clip_;
};

}  // namespace

DrawnSize DrawnSizeOf(const PathBox& box) {
  const double width = box.xmax - box.xmin;
  const double height = box.ymax - box.ymin;
  const double extent = std::max({width, height, 1000.0});
  return {std::max(width, extent / 100), std::max(height, extent / 100)};
}

double PathTransform::FitScale(const PathBox& box, double width, double height) {
  const DrawnSize drawn = DrawnSizeOf(box);
  return std::min(width / drawn.width, height / drawn.height);
}

PathTransform PathTransform::Centred(const PathBox& box, double scale, PixelPoint centre) {
  const double x = (box.xmin + box.xmax) / 2, y = (box.ymin + box.ymax) / 2;
  return {scale, {centre.x - x * scale, centre.y + y * scale}};
}

PathTransform PathTransform::Fit(const PathBox& box, const PixelRect& area, double margin) {
  // An area smaller than its margins still shows the path, a pixel large.
  const double width = std::max(area.width() - 2 * margin, 1.0);
  const double height = std::max(area.height() - 2 * margin, 1.0);
  return Centred(box, FitScale(box, width, height),
                 {(area.left + area.right) / 2, (area.top + area.bottom) / 2});
}

PathTransform PathTransform::ZoomedAbout(PixelPoint fixed, double factor) const {
  return {scale_ * factor, {fixed.x + (origin_.x - fixed.x) * factor, fixed.y + (origin_.y - fixed.y) * factor}};
}

void PathViewport::Fit(const PathBox& box, const PixelRect& area, double margin) {
  transform_ = PathTransform::Fit(box, area, margin);
  fitScale_ = transform_.scale();
}

void PathViewport::Zoom(PixelPoint fixed, int wheelDelta) {
  const double wanted = transform_.scale() * std::pow(kZoomStep, wheelDelta / 120.0);
  const double scale = std::clamp(wanted, fitScale_ * kLeastZoom, fitScale_ * kMostZoom);
  transform_ = transform_.ZoomedAbout(fixed, scale / transform_.scale());
}

ScaleBar ScaleBarFor(double mostPixels, double scale) {
  const double millimetres = RoundLength(mostPixels / scale / 1000);
  return {millimetres, millimetres * 1000 * scale};
}

Legend LegendOf(const PixelRect& page, double left, double barPixels, double scale) {
  const double base = page.bottom - 22;
  const double key = page.right - 250;
  Legend legend{};
  legend.bar = ScaleBarFor(barPixels, scale);
  legend.barStart = {left, base};
  legend.tick = 6;
  legend.barLabel = {left + legend.bar.pixels + 8, base + 4};
  legend.startMark = {key, base - 4};
  legend.startLabel = {key + 10, base + 1};
  legend.stopMark = {key + 55, base - 4};
  legend.stopLabel = {key + 66, base + 1};
  legend.warnedFrom = {key + 110, base - 4};
  legend.warnedTo = {key + 140, base - 4};
  legend.warnedLabel = {key + 148, base + 1};
  return legend;
}

Text ScaleBarText(double millimetres) { return FromUtf8(FixedNumber(millimetres, 3)) + u" mm"; }

std::string FixedNumber(double value, int decimals) {
  // The standard library's own conversion, not the C runtime's.
  char buffer[512];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0");
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

PathStrokes StrokePath(const ToolPath& path, const PathTransform& transform, const PixelRect& visible,
                       std::optional<size_t> selected) {
  PathStrokes strokes;
  Stroker stroker(transform, visible);
  for (size_t i = 0; i < path.moves.size(); ++i) {
    const PathMove& move = path.moves[i];
    const bool chosen = selected == i;
    if (move.kind == PathKind::Stop) {
      const PixelPoint at = transform.ToPixel(move.to);
      if (!Inside(at, visible, kStopSize)) continue;
      if (chosen) strokes.selectedStop = Rounded(at);
      strokes.stops.push_back(Rounded(at));
      continue;
    }
    Polylines& out = chosen ? strokes.selected : move.warned ? strokes.warned : strokes.plain;
    if (move.kind == PathKind::Arc) {
      stroker.Arc(out, move);
    } else {
      stroker.Line(out, move.from, move.to);
    }
  }
  // A mark drawn once for every pixel that has one.
  std::sort(strokes.stops.begin(), strokes.stops.end(),
            [](IntPoint a, IntPoint b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  strokes.stops.erase(std::unique(strokes.stops.begin(), strokes.stops.end()), strokes.stops.end());
  const PixelPoint start = transform.ToPixel({0, 0});
  if (Inside(start, visible, kStartRadius)) strokes.start = Rounded(start);
  return strokes;
}

std::optional<size_t> MoveAt(const ToolPath& path, const PathTransform& transform, PixelPoint at, double reach) {
  const PathPoint p = transform.ToPath(at);
  const double scale = transform.scale();
  std::optional<size_t> found;
  double nearest = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < path.moves.size(); ++i) {
    const PathMove& move = path.moves[i];
    double pixels;
    if (move.kind == PathKind::Stop) {
      const PixelPoint mark = transform.ToPixel(move.to);
      pixels = std::max(0.0, std::max(std::abs(mark.x - at.x), std::abs(mark.y - at.y)) - kStopSize / 2);
    } else if (move.kind == PathKind::Arc) {
      pixels = DistanceToArc(p, move) * scale;
    } else {
      pixels = DistanceToSegment(p, move.from, move.to) * scale;
    }
    if (pixels <= reach && pixels <= nearest) {
      nearest = pixels;
      found = i;
    }
  }
  return found;
}

}  // namespace tramsel
