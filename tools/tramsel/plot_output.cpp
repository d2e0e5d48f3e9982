#include "plot_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "common/text.h"

namespace tramsel {

namespace {

// A fixed-point number with at most `decimals` decimals, without trailing
// zeros and without "-0": the same bytes on every platform, since the
// conversion is the standard library's own, not the C runtime's.
std::string Number(double value, int decimals) {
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
  if (items.empty()) return "[]";
  std::string list = "[\n";
  for (size_t i = 0; i < items.size(); ++i) list += "  " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  return list + "]";
}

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

std::string LineTitle(int line) { return "<title>第" + std::to_string(line) + "行</title>"; }

// A length of 1, 2 or 5 times a power of ten, in mm, at most `most`.
double RoundLength(double most) {
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (double step : {5.0, 2.0, 1.0}) {
    if (step * power <= most) return step * power;
  }
  return power;
}

// Where the drawing goes: micrometres to pixels, Y turned up.
class Canvas {
 public:
  static constexpr double kMaxWidth = 960;
  static constexpr double kMaxHeight = 640;
  static constexpr double kMargin = 40;
  static constexpr double kLegend = 50;  // the band below for the scale bar and the key
  static constexpr double kMinWidth = 520;

  explicit Canvas(const PathBox& box) : xmin_(box.xmin), ymax_(box.ymax) {
    const double width = box.xmax - box.xmin;
    const double height = box.ymax - box.ymin;
    // A path without extent (nothing drawn, or a straight line) still gets
    // a drawing of sensible proportions: at least 1 mm, and no side below a
    // hundredth of the other.
    const double extent = std::max({width, height, 1000.0});
    const double shownWidth = std::max(width, extent / 100);
    const double shownHeight = std::max(height, extent / 100);
    scale_ = std::min(kMaxWidth / shownWidth, kMaxHeight / shownHeight);
    drawingWidth_ = shownWidth * scale_;
    width_ = std::max(drawingWidth_ + 2 * kMargin, kMinWidth);
    height_ = shownHeight * scale_ + 2 * kMargin + kLegend;
    left_ = (width_ - drawingWidth_) / 2 + (shownWidth - width) * scale_ / 2;
    top_ = kMargin + (shownHeight - height) * scale_ / 2;
  }

  double PixelX(double x) const { return left_ + (x - xmin_) * scale_; }
  double PixelY(double y) const { return top_ + (ymax_ - y) * scale_; }
  std::string X(double x) const { return Number(PixelX(x), 2); }
  std::string Y(double y) const { return Number(PixelY(y), 2); }
  std::string At(PathPoint p) const { return X(p.x) + " " + Y(p.y); }
  std::string Length(double micrometres) const { return Number(micrometres * scale_, 2); }
  double scale() const { return scale_; }
  double width() const { return width_; }
  double height() const { return height_; }
  double drawingWidth() const { return drawingWidth_; }

 private:
  double xmin_;
  double ymax_;
  double scale_ = 1;  // pixels per micrometre
  double drawingWidth_ = 0;
  double width_ = 0;
  double height_ = 0;
  double left_ = 0;
  double top_ = 0;
};

std::string MovePath(const PathMove& move, const Canvas& canvas) {
  std::string d = "M " + canvas.At(move.from);
  if (move.kind == PathKind::Arc && (move.from != move.to || !move.via.empty())) {
    // Every piece between axis points is at most a quarter circle, so the
    // small-arc flag is always right; clockwise is the positive sweep on a
    // screen whose Y runs down.
    const std::string radius = canvas.Length(std::hypot(move.from.x - move.center.x, move.from.y - move.center.y));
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
    static constexpr const char* kKinds[] = {"line", "arc", "stop"};
    std::string item = "{\"line\": " + std::to_string(move.line) + ", \"kind\": \"" +
                       kKinds[static_cast<int>(move.kind)] + "\", \"from\": " + JsonPoint(move.from) +
                       ", \"to\": " + JsonPoint(move.to);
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
  return "{\"moves\": " + JsonList(moves) + ",\n\"end\": " + JsonPoint(path.end) + ",\n\"bbox\": [" +
         Number(box.xmin, 3) + ", " + Number(box.ymin, 3) + ", " + Number(box.xmax, 3) + ", " +
         Number(box.ymax, 3) + "],\n\"warnings\": " + JsonList(warnings) + "}\n";
}

std::string PathSvg(const ToolPath& path, std::string_view title) {
  const Canvas canvas(path.box);
  const std::string width = Number(canvas.width(), 2);
  const std::string height = Number(canvas.height(), 2);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
                    "\" viewBox=\"0 0 " + width + " " + height + "\" font-family=\"sans-serif\" font-size=\"13\">\n"
                    "<title>" + XmlText(title) + "</title>\n"
                    "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

  // The path, each move its own element named by its line; moves with a
  // warning stand out.
  svg += "<g fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" stroke-linecap=\"round\" "
         "stroke-linejoin=\"round\">\n";
  for (const PathMove& move : path.moves) {
    if (move.kind == PathKind::Stop) continue;
    const std::string warned = move.warned ? " stroke=\"#e0600a\" stroke-width=\"3\"" : "";
    if (move.wholeTurns) {
      svg += "<circle cx=\"" + canvas.X(move.center.x) + "\" cy=\"" + canvas.Y(move.center.y) + "\" r=\"" +
             canvas.Length(std::hypot(move.from.x - move.center.x, move.from.y - move.center.y)) + "\"" +
             warned + ">" + LineTitle(move.line) + "</circle>\n";
    }
    svg += "<path d=\"" + MovePath(move, canvas) + "\"" + warned + ">" + LineTitle(move.line) + "</path>\n";
  }
  svg += "</g>\n";

  // Stops, then the start on top.
  for (const PathMove& move : path.moves) {
    if (move.kind != PathKind::Stop) continue;
    svg += "<rect x=\"" + Number(canvas.PixelX(move.to.x) - 5, 2) + "\" y=\"" +
           Number(canvas.PixelY(move.to.y) - 5, 2) +
           "\" width=\"10\" height=\"10\" fill=\"#d62020\" fill-opacity=\"0.8\">" + LineTitle(move.line) +
           "</rect>\n";
  }
  svg += "<circle cx=\"" + canvas.X(0) + "\" cy=\"" + canvas.Y(0) +
         "\" r=\"6\" fill=\"#1a9a3a\" fill-opacity=\"0.8\"><title>起点</title></circle>\n";

  // The scale bar, about a quarter of the drawing, and the key.
  const double barMm = RoundLength(canvas.drawingWidth() / 4 / canvas.scale() / 1000);
  const double barPx = barMm * 1000 * canvas.scale();
  const double base = canvas.height() - 22;
  const std::string x0 = Number(Canvas::kMargin, 2);
  const std::string x1 = Number(Canvas::kMargin + barPx, 2);
  const std::string y = Number(base, 2);
  const std::string tick = Number(base - 6, 2);
  svg += "<g stroke=\"black\" stroke-width=\"1.5\" fill=\"none\"><path d=\"M " + x0 + " " + tick + " L " + x0 +
         " " + y + " L " + x1 + " " + y + " L " + x1 + " " + tick + "\"/></g>\n";
  svg += "<text x=\"" + Number(Canvas::kMargin + barPx + 8, 2) + "\" y=\"" + Number(base + 4, 2) + "\">" +
         Number(barMm, 3) + " mm</text>\n";
  const double key = canvas.width() - 250;
  const std::string keyY = Number(base - 4, 2);
  svg += "<circle cx=\"" + Number(key, 2) + "\" cy=\"" + keyY +
         "\" r=\"6\" fill=\"#1a9a3a\" fill-opacity=\"0.8\"/>\n"
         "<text x=\"" + Number(key + 10, 2) + "\" y=\"" + Number(base + 1, 2) + "\">起点</text>\n"
         "<rect x=\"" + Number(key + 50, 2) + "\" y=\"" + Number(base - 9, 2) +
         "\" width=\"10\" height=\"10\" fill=\"#d62020\" fill-opacity=\"0.8\"/>\n"
         "<text x=\"" + Number(key + 66, 2) + "\" y=\"" + Number(base + 1, 2) + "\">暂停</text>\n"
         "<path d=\"M " + Number(key + 110, 2) + " " + keyY + " L " + Number(key + 140, 2) + " " + keyY +
         "\" stroke=\"#e0600a\" stroke-width=\"3\"/>\n"
         "<text x=\"" + Number(key + 148, 2) + "\" y=\"" + Number(base + 1, 2) + "\">有警告的行</text>\n";
  return svg + "</svg>\n";
}

}  // namespace tramsel
