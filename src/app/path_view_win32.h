// The drawing of a program's path in the code preview, a control of its own
// class: the path fitted with a margin, the legend along its bottom. The
// wheel zooms about the mouse, dragging pans, a double click fits the whole
// path again. It tells its owner which move is under the mouse and which one
// was clicked; the rules it applies are those of code3b/path_drawing.h.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "code3b/code_geometry.h"
#include "code3b/path_drawing.h"
#include "common/text.h"

namespace tramsel {

class PathViewHost {
 public:
  virtual ~PathViewHost() = default;
  virtual void OnMoveHovered(std::optional<size_t> move) = 0;
  virtual void OnMoveClicked(size_t move) = 0;
};

class PathView {
 public:
  static constexpr const wchar_t* kClassName = L"TramselPathView";
  // The window class, before a dialog template that holds the control opens.
  static void Register();

  PathView() = default;
  PathView(const PathView&) = delete;
  PathView& operator=(const PathView&) = delete;
  ~PathView();

  void Attach(HWND window, PathViewHost& host);
  // Draws `path` fitted; without one, says `why` in its place (also its
  // window text).
  void Show(const ToolPath* path, TextView why);
  // The move drawn in the selection's colour.
  void Select(std::optional<size_t> move);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Fit();
  // Drawn at once: a zoom or a drag is seen while the wheel still turns.
  void RedrawNow();
  void Paint();
  void DrawPath(HDC dc, int width, int height);
  void DrawLegend(HDC dc, int width, int height);
  void DrawWhy(HDC dc, int width, int height);
  void DrawPolylines(HDC dc, const Polylines& lines, DrawColour colour, int width);
  bool PrepareBuffer(int width, int height);
  void OnMouseMove(POINT at, bool buttonDown);
  void OnButtonUp(POINT at);

  HWND window_ = nullptr;
  PathViewHost* host_ = nullptr;
  const ToolPath* path_ = nullptr;
  Text why_;
  PathViewport viewport_;
  std::optional<size_t> selected_;
  std::optional<size_t> hovered_;

  // A press becomes a drag once the mouse has moved far enough.
  bool pressed_ = false;
  bool dragging_ = false;
  POINT pressedAt_{};
  POINT lastAt_{};

  // The picture is drawn off screen and shown whole.
  HDC bufferDc_ = nullptr;
  HBITMAP buffer_ = nullptr;
  HGDIOBJ bufferWas_ = nullptr;
  SIZE bufferSize_{};
  std::vector<POINT> points_;  // kept between paints
};

}  // namespace tramsel
