/*
 * Draws a tool path in a child window and lets the user zoom, pan, hover over and click its moves.
 * Each paint goes to a 32-bit bitmap kept between paints and reaches the window in one blit.
 * viewport_ turns path coordinates into pixels and is refitted on Show, on resize and on a
 * double-click. Hover and click look up the move under the mouse with MoveAt and report it to the
 * host. Attach must tie the window to its object before the object handles messages; without a
 * path the window shows why_ instead.
 */
#include "app/path_view_win32.h"

#include <windowsx.h>

#include <cmath>
#include <cstdlib>
#include <span>

#include "common/wide_text_win32.h"

namespace tramsel {

namespace {

// The space kept free round the fitted path, in pixels.
constexpr double kWindowMargin = 20;
// How near the mouse must come to a move to hover over or click it.
constexpr double kMouseReach = 4;
constexpr int kMarkedWidth = 3;  // moves with a warning, and the selected one

COLORREF Rgb(DrawColour colour) { return RGB(colour.red, colour.green, colour.blue); }

void FillBox(HDC dc, const RECT& box, DrawColour colour) {
  HBRUSH brush = CreateSolidBrush(Rgb(colour));
  FillRect(dc, &box, brush);
  DeleteObject(brush);
}

RECT BoxAround(double x, double y, double half) {
  // Each edge is rounded on its own: x 10.4 with half 2 gives left 8 and right 12.
  return {static_cast<LONG>(std::lround(x - half)), static_cast<LONG>(std::lround(y - half)),
          static_cast<LONG>(std::lround(x + half)), static_cast<LONG>(std::lround(y + half))};
}

void FillDisc(HDC dc, double x, double y, double radius, DrawColour colour) {
  HBRUSH brush = CreateSolidBrush(Rgb(colour));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  const RECT box = BoxAround(x, y, radius);
  // The null pen leaves the right and bottom edge out: one pixel more.
  Ellipse(dc, box.left, box.top, box.right + 1, box.bottom + 1);
  // The brush and pen are put back before the brush is deleted, since a GDI object still selected
  // into a DC cannot be deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
}

void DrawLine(HDC dc, PixelPoint from, PixelPoint to, DrawColour colour, int width) {
  HPEN pen = CreatePen(PS_SOLID, width, Rgb(colour));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, static_cast<int>(std::lround(from.x)), static_cast<int>(std::lround(from.y)), nullptr);
  LineTo(dc, static_cast<int>(std::lround(to.x)), static_cast<int>(std::lround(to.y)));
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A label placed by the left end of its baseline.
void Label(HDC dc, PixelPoint at, const Text& text) {
  TextOutW(dc, static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)), Wide(text),
           static_cast<int>(text.size()));
}

// The signed macros keep negative coordinates, which a captured mouse gives to the left of or
// above the window.
POINT MousePoint(LPARAM position) { return {GET_X_LPARAM(position), GET_Y_LPARAM(position)}; }

PixelPoint At(POINT point) { return {static_cast<double>(point.x), static_cast<double>(point.y)}; }

}  // namespace

void PathView::Register() {
  WNDCLASSW windowClass{};
  // CS_DBLCLKS makes WM_LBUTTONDBLCLK arrive, and the redraw styles repaint the whole window on
  // resize, since the fit changes with the size.
  windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassW(&windowClass);  // fails harmlessly once registered
}

PathView::~PathView() {
  if (bufferDc_) {
    // The DC's own bitmap goes back first, so buffer_ is no longer selected when it is deleted.
    SelectObject(bufferDc_, bufferWas_);
    DeleteDC(bufferDc_);
  }
  if (buffer_) DeleteObject(buffer_);
}

void PathView::Attach(HWND window, PathViewHost& host) {
  window_ = window;
  host_ = &host;
  // Until this runs, WindowProc finds no object and leaves every message to DefWindowProcW.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void PathView::Show(const ToolPath* path, TextView why) {
  // Only the pointer is kept, so the path must stay valid while it is shown. Move indices of the
  // last path mean nothing for this one, so the selection and hover are cleared.
  path_ = path;
  why_ = Text(why);
  selected_ = hovered_ = std::nullopt;
  SetWindowTextW(window_, Wide(why_));
  Fit();
  RedrawNow();
}

void PathView::Select(std::optional<size_t> move) {
  selected_ = move;
  RedrawNow();
}

LRESULT CALLBACK PathView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<PathView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT PathView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_SIZE:
      Fit();
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_MOUSEWHEEL: {
      POINT at = MousePoint(lParam);
      // The wheel message gives screen coordinates, unlike the button messages.
      ScreenToClient(window_, &at);
      viewport_.Zoom(At(at), GET_WHEEL_DELTA_WPARAM(wParam));
      RedrawNow();
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(window_);  // for the wheel
      // Capture keeps the moves and the release coming while a drag leaves the window.
      SetCapture(window_);
      pressed_ = true;
      dragging_ = false;
      pressedAt_ = lastAt_ = MousePoint(lParam);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(MousePoint(lParam), (wParam & MK_LBUTTON) != 0);
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(MousePoint(lParam));
      return 0;
    case WM_CAPTURECHANGED:
      // Losing capture ends the press, so the next release does not count as a click.
      pressed_ = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      Fit();
      RedrawNow();
      return 0;
    case WM_MOUSELEAVE:
      if (hovered_) {
        hovered_ = std::nullopt;
        // This message comes only because OnMouseMove asks for TME_LEAVE.
        host_->OnMoveHovered(std::nullopt);
      }
      return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void PathView::Fit() {
  RECT client;
  GetClientRect(window_, &client);
  // The legend's band at the bottom is left out, so the fitted path stays above it; with no path
  // an empty box is fitted.
  const PixelRect area{0, 0, static_cast<double>(client.right), client.bottom - kLegendHeight};
  viewport_.Fit(path_ ? path_->box : PathBox{}, area, kWindowMargin);
}

// RDW_UPDATENOW paints before returning, so zoom and pan keep up with the mouse.
void PathView::RedrawNow() { RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

void PathView::OnMouseMove(POINT at, bool buttonDown) {
  if (pressed_ && buttonDown) {
    // A drag starts once the mouse goes beyond the system drag distance on either axis. With a
    // distance of 4 and a press at x 100, a move to 103 does nothing, and a move to 105 pans by 5,
    // since lastAt_ still holds the press point.
    if (!dragging_ && (std::abs(at.x - pressedAt_.x) > GetSystemMetrics(SM_CXDRAG) ||
                       std::abs(at.y - pressedAt_.y) > GetSystemMetrics(SM_CYDRAG))) {
      dragging_ = true;
    }
    if (dragging_) {
      viewport_.Pan(at.x - lastAt_.x, at.y - lastAt_.y);
      lastAt_ = at;
      RedrawNow();
    }
    return;
  }
  // With no press being tracked, the move under the mouse is looked up, and the host hears of it
  // only when it changes.
  if (!path_) return;
  const std::optional<size_t> move = MoveAt(*path_, viewport_.transform(), At(at), kMouseReach);
  if (move != hovered_) {
    hovered_ = move;
    host_->OnMoveHovered(move);
  }
  // TME_LEAVE holds for one leave only, so it is asked for again on each move.
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
  TrackMouseEvent(&track);
}

void PathView::OnButtonUp(POINT at) {
  // A release counts as a click only if its press was seen here and never became a drag; the move
  // is looked up where the button went up.
  const bool click = pressed_ && !dragging_;
  pressed_ = dragging_ = false;
  ReleaseCapture();
  if (!click || !path_) return;
  if (const std::optional<size_t> move = MoveAt(*path_, viewport_.transform(), At(at), kMouseReach)) {
    host_->OnMoveClicked(*move);
  }
}

bool PathView::PrepareBuffer(int width, int height) {
  // The bitmap is made again only when the client size changes; the DC is made once and kept.
  if (buffer_ && bufferSize_.cx == width && bufferSize_.cy == height) return true;
  if (!bufferDc_) {
    bufferDc_ = CreateCompatibleDC(nullptr);
    if (!bufferDc_) return false;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(bufferDc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return false;
  HGDIOBJ was = SelectObject(bufferDc_, bitmap);
  // The new bitmap is selected before the old one is deleted; the first time, the DC's own bitmap
  // is kept in bufferWas_ for the destructor. If creation fails, the old buffer stays and the
  // paint draws nothing.
  if (buffer_) {
    DeleteObject(buffer_);
  } else {
    bufferWas_ = was;
  }
  buffer_ = bitmap;
  bufferSize_ = {width, height};
  return true;
}

void PathView::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT client;
  GetClientRect(window_, &client);
  const int width = client.right, height = client.bottom;
  // BeginPaint and EndPaint stay paired even when nothing is drawn, as for a zero-sized window, so
  // the update region is still cleared.
  if (width > 0 && height > 0 && PrepareBuffer(width, height)) {
    FillBox(bufferDc_, client, kBackgroundColour);
    // The text uses the parent's font when it has one, else the DC's default font.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(window_), WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(bufferDc_, font) : nullptr;
    SetBkMode(bufferDc_, TRANSPARENT);
    SetTextColor(bufferDc_, Rgb(kScaleColour));
    if (path_) {
      DrawPath(bufferDc_, width, height);
      DrawLegend(bufferDc_, width, height);
    } else {
      DrawWhy(bufferDc_, width, height);
    }
    if (oldFont) SelectObject(bufferDc_, oldFont);
    BitBlt(dc, 0, 0, width, height, bufferDc_, 0, 0, SRCCOPY);
  }
  EndPaint(window_, &paint);
}

// A wide line as a 1-pixel line drawn again one pixel left, right, up and
// down: Wine draws a wide pen a segment at a time through regions, many
// times slower, and a path can have thousands of moves with a warning.
void PathView::DrawPolylines(HDC dc, const Polylines& lines, DrawColour colour, int width) {
  if (lines.counts.empty()) return;
  points_.resize(lines.points.size());
  for (size_t i = 0; i < lines.points.size(); ++i) points_[i] = {lines.points[i].x, lines.points[i].y};
  HPEN pen = CreatePen(PS_SOLID, 1, Rgb(colour));
  HGDIOBJ old = SelectObject(dc, pen);
  static constexpr POINT kThin[] = {{0, 0}};
  static constexpr POINT kWide[] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const POINT& offset : width > 1 ? std::span<const POINT>(kWide) : std::span<const POINT>(kThin)) {
    SetViewportOrgEx(dc, offset.x, offset.y, nullptr);
    PolyPolyline(dc, points_.data(), reinterpret_cast<const DWORD*>(lines.counts.data()),
                 static_cast<DWORD>(lines.counts.size()));
  }
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void PathView::DrawPath(HDC dc, int width, int height) {
  const PathStrokes strokes = StrokePath(*path_, viewport_.transform(),
                                         {0, 0, static_cast<double>(width), static_cast<double>(height)}, selected_);
  // Later layers draw over earlier ones: plain moves, then warned moves, then the selected move on
  // top.
  DrawPolylines(dc, strokes.plain, kPathColour, 1);
  DrawPolylines(dc, strokes.warned, kWarnedColour, kMarkedWidth);
  DrawPolylines(dc, strokes.selected, kSelectedColour, kMarkedWidth);
  HBRUSH stopBrush = CreateSolidBrush(Rgb(kStopColour));
  for (const IntPoint& stop : strokes.stops) {
    const RECT box = BoxAround(stop.x, stop.y, kStopSize / 2);
    FillRect(dc, &box, stopBrush);
  }
  DeleteObject(stopBrush);
  if (strokes.selectedStop) {
    HPEN pen = CreatePen(PS_SOLID, kMarkedWidth, Rgb(kSelectedColour));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush leaves the square's inside alone, so only a frame reaching kMarkedWidth
    // beyond the stop is drawn.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const RECT box = BoxAround(strokes.selectedStop->x, strokes.selectedStop->y, kStopSize / 2 + kMarkedWidth);
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  if (strokes.start) FillDisc(dc, strokes.start->x, strokes.start->y, kStartRadius, kStartColour);
}

void PathView::DrawLegend(HDC dc, int width, int height) {
  // Its band stays clear of a path panned under it.
  FillBox(dc, {0, static_cast<LONG>(height - kLegendHeight), width, height}, kBackgroundColour);
  // LegendOf gets the whole window, the margin, a quarter of the width and the current scale; the
  // bar it picks is drawn with ticks rising at both ends.
  const Legend legend = LegendOf({0, 0, static_cast<double>(width), static_cast<double>(height)}, kWindowMargin,
                                 width / 4.0, viewport_.transform().scale());
  const PixelPoint barEnd{legend.barStart.x + legend.bar.pixels, legend.barStart.y};
  DrawLine(dc, {legend.barStart.x, legend.barStart.y - legend.tick}, legend.barStart, kScaleColour, 1);
  DrawLine(dc, legend.barStart, barEnd, kScaleColour, 1);
  DrawLine(dc, barEnd, {barEnd.x, barEnd.y - legend.tick}, kScaleColour, 1);
  // From here on labels are placed by their baseline, the alignment Label relies on.
  SetTextAlign(dc, TA_LEFT | TA_BASELINE);
  Label(dc, legend.barLabel, ScaleBarText(legend.bar.millimetres));
  FillDisc(dc, legend.startMark.x, legend.startMark.y, kStartRadius, kStartColour);
  Label(dc, legend.startLabel, Text(kStartKey));
  FillBox(dc, BoxAround(legend.stopMark.x, legend.stopMark.y, kStopSize / 2), kStopColour);
  Label(dc, legend.stopLabel, Text(kStopKey));
  DrawLine(dc, legend.warnedFrom, legend.warnedTo, kWarnedColour, kMarkedWidth);
  Label(dc, legend.warnedLabel, Text(kWarnedKey));
}

void PathView::DrawWhy(HDC dc, int width, int height) {
  RECT box{20, 0, width - 20, 0};
  // DT_CALCRECT only measures the wrapped text's height within the width less 20 pixels on each
  // side. With a window 300 pixels high and 40 pixels of text, the second call draws it between
  // 130 and 170.
  DrawTextW(dc, Wide(why_), static_cast<int>(why_.size()), &box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  const LONG tall = box.bottom - box.top;
  box = {20, (height - tall) / 2, width - 20, (height + tall) / 2};
  DrawTextW(dc, Wide(why_), static_cast<int>(why_.size()), &box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
}

}  // namespace tramsel
