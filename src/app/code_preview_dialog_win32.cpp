#include "app/code_preview_dialog_win32.h"

#include "app/resource.h"
#include "common/window_placement_win32.h"

namespace tramsel {

void Dlg_Codepreview::DoModal() {
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CODEPREVIEW), owner_, DialogProc, 0);
}

INT_PTR CALLBACK Dlg_Codepreview::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    CentreOnOwner(window);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(window, LOWORD(wParam));
    return TRUE;
  }
  // "生成预览" does nothing.
  return FALSE;
}

}  // namespace tramsel
