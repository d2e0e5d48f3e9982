// Where the program's windows open: the main window centred on the work area
// of its monitor, dialogs and message boxes centred on their owner, always
// kept inside the work area.
#pragma once

#include <windows.h>

namespace tramsel {

inline RECT WorkAreaOf(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  return monitor.rcWork;
}

// Moves the window so that its centre is the centre of `around`, then inside
// the work area.
inline void CentreWindowOn(HWND window, const RECT& around) {
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const RECT area = WorkAreaOf(window);
  int left = (around.left + around.right - width) / 2;
  int top = (around.top + around.bottom - height) / 2;
  if (left + width > area.right) left = area.right - width;
  if (top + height > area.bottom) top = area.bottom - height;
  if (left < area.left) left = area.left;
  if (top < area.top) top = area.top;
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

inline void CentreOnWorkArea(HWND window) { CentreWindowOn(window, WorkAreaOf(window)); }

// On the owner while it is shown; on the work area otherwise (the main
// window hidden in the tray, or no owner).
inline void CentreOnOwner(HWND window) {
  HWND owner = GetWindow(window, GW_OWNER);
  if (!owner || !IsWindowVisible(owner) || IsIconic(owner)) {
    CentreOnWorkArea(window);
    return;
  }
  RECT around;
  GetWindowRect(owner, &around);
  CentreWindowOn(window, around);
}

}  // namespace tramsel
