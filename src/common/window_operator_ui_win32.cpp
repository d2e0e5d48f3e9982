#include "common/window_operator_ui_win32.h"

#include "common/wide_text_win32.h"
#include "common/window_placement_win32.h"

namespace tramsel {

namespace {

// The box being opened on this thread is centred on its owner when it is
// first activated.
thread_local HHOOK boxHook = nullptr;

LRESULT CALLBACK CentreBoxHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    CentreOnOwner(reinterpret_cast<HWND>(wParam));
    UnhookWindowsHookEx(boxHook);
    boxHook = nullptr;
    return 0;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// As the framework's message boxes do, a box of a window that has a dialog
// open belongs to that dialog: it opens over it and gives it back the focus.
int CentredMessageBox(HWND owner, TextView text, TextView caption, UINT type) {
  if (owner) owner = GetLastActivePopup(owner);
  if (!boxHook) boxHook = SetWindowsHookExW(WH_CBT, CentreBoxHook, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, Wide(Text(text)), Wide(Text(caption)), type);
  if (boxHook) {
    UnhookWindowsHookEx(boxHook);
    boxHook = nullptr;
  }
  return answer;
}

}  // namespace

void WindowOperatorUi::ShowMessage(TextView text) { ShowCaptionedMessage(appName_, text); }

void WindowOperatorUi::ShowCaptionedMessage(TextView caption, TextView text) {
  CentredMessageBox(owner_, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

bool WindowOperatorUi::Ask(TextView caption, TextView text) {
  return CentredMessageBox(owner_, text, caption, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

void WindowOperatorUi::SetStatusText(TextView text) {
  if (owner_ && statusControlId_) SetDlgItemTextW(owner_, statusControlId_, Wide(Text(text)));
}

}  // namespace tramsel
