/*
 * Shows the transfer progress dialog over the main window. Two timers started at init drive it:
 * the elapsed timer only advances the progress object, while the percent timer asks it for a tick
 * and updates the bar and the percent text. Cancel, by button or Escape, posts a cancel event to
 * the owner and then closes. Both timers are killed when the window is destroyed.
 */
#include "app/send_code_dialog_win32.h"

#include <commctrl.h>

#include "app/kestrun_dlg.h"
#include "app/resource.h"
#include "common/wide_text_win32.h"
#include "common/window_placement_win32.h"

namespace tramsel {

void DIALOG_SendCode::DoModal() {
  RunModal(IDD_SENDCODE, owner_);
  // RunModal has returned and the window no longer exists. Clearing window_ makes Visible return
  // false and turns EndWithOk into a no-op from then on.
  window_ = nullptr;
}

void DIALOG_SendCode::EndWithOk() {
  if (window_) EndDialog(window_, IDOK);
}

INT_PTR DIALOG_SendCode::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return TRUE;
    case WM_TIMER:
      OnTimer(wParam);
      return TRUE;
    case WM_COMMAND:
      // Escape reaches the dialog as IDCANCEL: it cancels as the button does,
      // so that the transfer never goes on unseen.
      if (LOWORD(wParam) == IDC_SEND_CANCEL || LOWORD(wParam) == IDCANCEL) {
        // The cancel is posted, so the owner handles it from its message queue rather than inside
        // this handler.
        PostMessageW(owner_, WM_MAIN_EVENT, EVENT_SEND_CANCEL, EVENT_SEND_CANCEL);
        EndDialog(window_, IDCANCEL);
      } else if (LOWORD(wParam) == IDOK) {
        EndDialog(window_, IDOK);
      }
      return TRUE;
    case WM_DESTROY:
      KillTimer(window_, SendCodeProgress::kPercentTimer);
      KillTimer(window_, SendCodeProgress::kElapsedTimer);
      return FALSE;
  }
  return FALSE;
}

void DIALOG_SendCode::OnInitDialog() {
  CentreOnOwner(window_);
  HWND bar = GetDlgItem(window_, IDC_SEND_PROGRESS);
  // The bar runs from 0 to the progress object's high mark and starts empty. Both timers share one
  // period.
  SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, progress_.RangeHigh()));
  SendMessageW(bar, PBM_SETPOS, 0, 0);
  SetTimer(window_, SendCodeProgress::kPercentTimer, SendCodeProgress::kTimerPeriodMs, nullptr);
  SetTimer(window_, SendCodeProgress::kElapsedTimer, SendCodeProgress::kTimerPeriodMs, nullptr);
  SetDlgItemTextW(window_, IDC_SEND_LENGTH, Wide(progress_.LengthText()));
}

void DIALOG_SendCode::OnTimer(UINT_PTR id) {
  if (id == SendCodeProgress::kElapsedTimer) {
    progress_.OnElapsedTick();
  } else if (id == SendCodeProgress::kPercentTimer) {
    const SendCodeProgress::PercentTick tick = progress_.OnPercentTick();
    // A tick without a position leaves the bar where it is, but the percent text is still updated.
    if (tick.position) SendDlgItemMessageW(window_, IDC_SEND_PROGRESS, PBM_SETPOS, *tick.position, 0);
    SetDlgItemTextW(window_, IDC_SEND_PERCENT, Wide(tick.text));
  }
}

}  // namespace tramsel
