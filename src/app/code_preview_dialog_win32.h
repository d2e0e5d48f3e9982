// The code preview dialog (template 190): a placeholder that shows its
// controls empty, previews nothing and sends nothing.
#pragma once

#include <windows.h>

namespace tramsel {

class Dlg_Codepreview {
 public:
  explicit Dlg_Codepreview(HWND owner) : owner_(owner) {}
  void DoModal();

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND owner_;
};

}  // namespace tramsel
