/*
 * Turns a computed ToolPath into text: PathJson writes every move, the end point, the bounding box
 * and the warnings as JSON, and PathSvg draws the same path as a standalone SVG page. PathSvg
 * builds a Canvas from the path's box first, and every coordinate and length then passes through
 * that canvas's transform, so the page size, the centring and the drawn sizes all come from one
 * scale. The SVG is written in layers: the moves, then stop squares, then the start mark, then a
 * scale bar and key placed by LegendOf. Path coordinates are printed with three decimals and pixel
 * values with two.
 */
#include "plot_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "code3b/path_drawing.h"
#include "common/text.h"

namespace tramsel {

namespace {

// The count of decimals is fixed by the caller: three for path coordinates, two for pixel values.
std::string Number(double value, int decimals) { return FixedNumber(value, decimals); }

// Writes a point as a two-element JSON array, x first.
std::string JsonPoint(PathPoint p) {
  std::string text = "[";
  text += Number(p.x, 3);
  text += ", ";
  text += Number(p.y, 3);
  return text + "]";
}

std::string JsonString(std::string_view utf8) {
  std::string quoted = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += kHex[(c >> 4) & 0xf];
      quoted += kHex[c & 0xf];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// A JSON array of one item a line.
std::string JsonList(const std::vector<std::string>& items) {
  // An empty list stays on one line as [] rather than as an opening and closing bracket on
  // separate lines.
  if (items.empty()) return "[]";
  std::string list = "[\n";
  // Each item is indented two spaces and every item but the last takes a comma, so two items a and
  // b give "[\n  a,\n  b\n]".
  for (size_t i = 0; i < items.size(); ++i) list += "  " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  return list + "]";
}

// Escapes the characters that would end text or a double-quoted attribute; the single quote passes
// unchanged, since the attributes here all use double quotes.
std::string XmlText(std::string_view utf8) {
  std::string escaped;
  for (char c : utf8) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// A title child that names the source line number, so each element of the drawing shows which line
// produced it.
std::string LineTitle(int line) { return "<title>第" + std::to_string(line) + "行</title>"; }

// Two lowercase hex digits per channel in red, green, blue order: red 255, green 128, blue 0 gives
// #ff8000.
std::string Hex(DrawColour colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  for (uint8_t part : {colour.red, colour.green, colour.blue}) {
    text += kDigits[part >> 4];
    text += kDigits[part & 0xf];
  }
  return text;
}

// Where the drawing goes: the path as large as fits the largest drawing,
// centred on a page with a margin round it and the legend below.
class Canvas {
 public:
  // The maximum sizes bound the drawing alone; the margin is added on each side, and the legend
  // strip is added below.
  static constexpr double kMaxWidth = 960;
  static constexpr double kMaxHeight = 640;
  static constexpr double kMargin = 40;
  // The page is never narrower than this, however narrow the path.
  static constexpr double kMinWidth = 520;

  // Page size from the fitted scale s: width = max(drawn width × s + 80, 520), and height = drawn
  // height × s + 80 + kLegendHeight. A drawing 300 px wide gives a 520 px page. The drawing is
  // centred above the legend strip at (width / 2, (height − kLegendHeight) / 2).
  explicit Canvas(const PathBox& box) {
    const DrawnSize drawn = DrawnSizeOf(box);
    const double scale = PathTransform::FitScale(box, kMaxWidth, kMaxHeight);
    drawingWidth_ = drawn.width * scale;
    width_ = std::max(drawingWidth_ + 2 * kMargin, kMinWidth);
    height_ = drawn.height * scale + 2 * kMargin + kLegendHeight;
    transform_ = PathTransform::Centred(box, scale, {width_ / 2, (height_ - kLegendHeight) / 2});
  }

  // Each axis is converted alone by pairing it with 0 and keeping that axis of the transformed
  // point.
  double PixelX(double x) const { return transform_.ToPixel({x, 0}).x; }
  double PixelY(double y) const { return transform_.ToPixel({0, y}).y; }
  std::string X(double x) const { return Number(PixelX(x), 2); }
  std::string Y(double y) const { return Number(PixelY(y), 2); }
  std::string At(PathPoint p) const { return X(p.x) + " " + Y(p.y); }
  // Scales a distance without any offset, for radii.
  std::string Length(double micrometres) const { return Number(micrometres * scale(), 2); }
  double scale() const { return transform_.scale(); }
  double width() const { return width_; }
  double height() const { return height_; }
  double drawingWidth() const { return drawingWidth_; }

 private:
  PathTransform transform_;
  double drawingWidth_ = 0;
  double width_ = 0;
  double height_ = 0;
};

std::string MovePath(const PathMove& move, const Canvas& canvas) {
  std::string d = "M " + canvas.At(move.from);
  // An arc whose start equals its end and has no via points would give an A command with
  // coinciding ends, which SVG draws as nothing, so it falls back to a line. A whole turn is drawn
  // as a separate circle in PathSvg.
  if (move.kind == PathKind::Arc && (move.from != move.to || !move.via.empty())) {
    // Every piece between axis points is at most a quarter circle, so the
    // small-arc flag is always right; clockwise is the positive sweep on a
    // screen whose Y runs down.
    const std::string radius = canvas.Length(std::hypot(move.from.x - move.center.x, move.from.y - move.center.y));
    // The A arguments: equal radii, rotation 0, large-arc flag 0, then the sweep flag, which is 1
    // for clockwise.
    const std::string head = " A " + radius + " " + radius + " 0 0 " + (move.clockwise ? "1 " : "0 ");
    for (const PathPoint& p : move.via) d += head + canvas.At(p);
    d += head + canvas.At(move.to);
  } else {
    d += " L " + canvas.At(move.to);
  }
  return d;
}

}  // namespace

std::string PathJson(const ToolPath& path) {
  std::vector<std::string> moves;
  for (const PathMove& move : path.moves) {
    // Indexed by the PathKind value, so its order must follow the enum: line, arc, stop.
    static constexpr const char* kKinds[] = {"line", "arc", "stop"};
    std::string item = "{\"line\": " + std::to_string(move.line) + ", \"kind\": \"" +
                       kKinds[static_cast<int>(move.kind)] + "\", \"from\": " + JsonPoint(move.from) +
                       ", \"to\": " + JsonPoint(move.to);
    // Only arcs carry a centre and a direction.
    if (move.kind == PathKind::Arc) {
      item += ", \"center\": " + JsonPoint(move.center) + ", \"dir\": " + (move.clockwise ? "\"cw\"" : "\"ccw\"");
    }
    moves.push_back(item + "}");
  }
  std::vector<std::string> warnings;
  for (const PathWarning& warning : path.warnings) {
    warnings.push_back("{\"line\": " + std::to_string(warning.line) + ", \"text\": " +
                       JsonString(ToUtf8(warning.text)) + "}");
  }
  const PathBox& box = path.box;
  // bbox is written as [xmin, ymin, xmax, ymax].
  return "{\"moves\": " + JsonList(moves) + ",\n\"end\": " + JsonPoint(path.end) + ",\n\"bbox\": [" +
         Number(box.xmin, 3) + ", " + Number(box.ymin, 3) + ", " + Number(box.xmax, 3) + ", " +
         Number(box.ymax, 3) + "],\n\"warnings\": " + JsonList(warnings) + "}\n";
}

std::string PathSvg(const ToolPath& path, std::string_view title) {
  const Canvas canvas(path.box);
  const std::string width = Number(canvas.width(), 2);
  const std::string height = Number(canvas.height(), 2);
  const std::string pathColour = Hex(kPathColour), warnedColour = Hex(kWarnedColour);
  const std::string startColour = Hex(kStartColour), stopColour = Hex(kStopColour);
  const std::string radius = Number(kStartRadius, 2), size = Number(kStopSize, 2);
  const std::string startWord = ToUtf8(kStartKey);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
                    "\" viewBox=\"0 0 " + width + " " + height + "\" font-family=\"sans-serif\" font-size=\"13\">\n"
                    "<title>" + XmlText(title) + "</title>\n"
                    "<rect width=\"100%\" height=\"100%\" fill=\"" + Hex(kBackgroundColour) + "\"/>\n";

  // The path, each move its own element named by its line; moves with a
  // warning stand out.
  svg += "<g fill=\"none\" stroke=\"" + pathColour + "\" stroke-width=\"1.5\" stroke-linecap=\"round\" "
         "stroke-linejoin=\"round\">\n";
  // Stops are skipped here and drawn later as squares, above the path.
  for (const PathMove& move : path.moves) {
    if (move.kind == PathKind::Stop) continue;
    const std::string warned = move.warned ? " stroke=\"" + warnedColour + "\" stroke-width=\"3\"" : "";
    // A whole-turn move gets a full circle at its centre, with the radius taken from its start
    // point, in addition to its path element.
    if (move.wholeTurns) {
      svg += "<circle cx=\"" + canvas.X(move.center.x) + "\" cy=\"" + canvas.Y(move.center.y) + "\" r=\"" +
             canvas.Length(std::hypot(move.from.x - move.center.x, move.from.y - move.center.y)) + "\"" +
             warned + ">" + LineTitle(move.line) + "</circle>\n";
    }
    svg += "<path d=\"" + MovePath(move, canvas) + "\"" + warned + ">" + LineTitle(move.line) + "</path>\n";
  }
  svg += "</g>\n";

  // Stops, then the start on top.
  const double half = kStopSize / 2;
  // Each square is centred on the stop point: half the size is taken off both pixel coordinates.
  for (const PathMove& move : path.moves) {
    if (move.kind != PathKind::Stop) continue;
    svg += "<rect x=\"" + Number(canvas.PixelX(move.to.x) - half, 2) + "\" y=\"" +
           Number(canvas.PixelY(move.to.y) - half, 2) + "\" width=\"" + size + "\" height=\"" + size +
           "\" fill=\"" + stopColour + "\" fill-opacity=\"0.8\">" + LineTitle(move.line) + "</rect>\n";
  }
  // The start mark sits at the path origin (0, 0), drawn after the stops so it stays on top.
  svg += "<circle cx=\"" + canvas.X(0) + "\" cy=\"" + canvas.Y(0) + "\" r=\"" + radius + "\" fill=\"" +
         startColour + "\" fill-opacity=\"0.8\"><title>" + startWord + "</title></circle>\n";

  // The scale bar, about a quarter of the drawing, and the key.
  const Legend legend = LegendOf({0, 0, canvas.width(), canvas.height()}, Canvas::kMargin,
                                 canvas.drawingWidth() / 4, canvas.scale());
  const std::string x0 = Number(legend.barStart.x, 2);
  const std::string x1 = Number(legend.barStart.x + legend.bar.pixels, 2);
  const std::string y = Number(legend.barStart.y, 2);
  const std::string tick = Number(legend.barStart.y - legend.tick, 2);
  // The bar is drawn as a bracket: up from the tick end at x0, along the baseline, then up to the
  // tick end at x1. The tick ends are barStart.y minus the tick length, so the ticks rise, since
  // screen Y grows downward.
  svg += "<g stroke=\"" + Hex(kScaleColour) + "\" stroke-width=\"1.5\" fill=\"none\"><path d=\"M " + x0 + " " +
         tick + " L " + x0 + " " + y + " L " + x1 + " " + y + " L " + x1 + " " + tick + "\"/></g>\n";
  svg += "<text x=\"" + Number(legend.barLabel.x, 2) + "\" y=\"" + Number(legend.barLabel.y, 2) + "\">" +
         ToUtf8(ScaleBarText(legend.bar.millimetres)) + "</text>\n";
  // Each key entry reuses the colours, radius, size and stroke of the marks it explains.
  svg += "<circle cx=\"" + Number(legend.startMark.x, 2) + "\" cy=\"" + Number(legend.startMark.y, 2) +
         "\" r=\"" + radius + "\" fill=\"" + startColour + "\" fill-opacity=\"0.8\"/>\n"
         "<text x=\"" + Number(legend.startLabel.x, 2) + "\" y=\"" + Number(legend.startLabel.y, 2) + "\">" +
         startWord + "</text>\n"
         "<rect x=\"" + Number(legend.stopMark.x - half, 2) + "\" y=\"" + Number(legend.stopMark.y - half, 2) +
         "\" width=\"" + size + "\" height=\"" + size + "\" fill=\"" + stopColour + "\" fill-opacity=\"0.8\"/>\n"
         "<text x=\"" + Number(legend.stopLabel.x, 2) + "\" y=\"" + Number(legend.stopLabel.y, 2) + "\">" +
         ToUtf8(kStopKey) + "</text>\n"
         "<path d=\"M " + Number(legend.warnedFrom.x, 2) + " " + Number(legend.warnedFrom.y, 2) + " L " +
         Number(legend.warnedTo.x, 2) + " " + Number(legend.warnedTo.y, 2) + "\" stroke=\"" + warnedColour +
         "\" stroke-width=\"3\"/>\n"
         "<text x=\"" + Number(legend.warnedLabel.x, 2) + "\" y=\"" + Number(legend.warnedLabel.y, 2) + "\">" +
         ToUtf8(kWarnedKey) + "</text>\n";
  return svg + "</svg>\n";
}

}  // namespace tramsel
