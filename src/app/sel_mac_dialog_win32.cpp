/*
 * Runs the modal machine-selection dialog. It fills the combo box from the machine table and
 * writes each change of choice straight into the table's current machine. On OK or Store it sets
 * the link's store flag, requests a file transfer and closes. Cancel closes without a transfer
 * request, but a machine already chosen stays current.
 */
#include "app/sel_mac_dialog_win32.h"

#include "app/resource.h"
#include "common/wide_text_win32.h"
#include "common/window_placement_win32.h"

namespace tramsel {

void DIALOG_SelMac::DoModal() {
  RunModal(IDD_SELMAC, owner_);
}

INT_PTR DIALOG_SelMac::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    OnInitDialog();
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_SELMAC_MACHINES:
      if (HIWORD(wParam) == CBN_SELCHANGE) {
        // The choice is the current machine at once, whatever closes the dialog.
        const LRESULT chosen = SendDlgItemMessageW(window_, IDC_SELMAC_MACHINES, CB_GETCURSEL, 0, 0);
        // Combo items start at slot 1, so item 0 is machine 1; for example, item 2 makes current
        // 3.
        if (chosen != CB_ERR) machines_.current = static_cast<int>(chosen) + 1;
      }
      return TRUE;
    case IDOK:
      RequestTransfer(false);
      return TRUE;
    case IDC_SELMAC_STORE:
      RequestTransfer(true);
      return TRUE;
    case IDCANCEL:
      EndDialog(window_, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

void DIALOG_SelMac::OnInitDialog() {
  CentreOnOwner(window_);
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
  HWND list = GetDlgItem(window_, IDC_SELMAC_MACHINES);
  for (int n = 1; n <= machines_.count; ++n) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(machines_.slot(n).name)));
  }
  // current is 1-based like the slots, so the combo item is one less.
  SendMessageW(list, CB_SETCURSEL, machines_.current - 1, 0);
}

void DIALOG_SelMac::RequestTransfer(bool storing) {
  link_.SetStoreInBox(storing);
  link_.RequestLinkOperation(FileTransfer);
  // The dialog's result is the id of the button that was pressed, which tells the caller whether
  // to store or send direct.
  EndDialog(window_, storing ? IDC_SELMAC_STORE : IDOK);
}

}  // namespace tramsel
