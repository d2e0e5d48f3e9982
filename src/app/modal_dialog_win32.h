// The program's dialogs each run modally on an object of their class: the
// object comes with WM_INITDIALOG, is kept in the window's DWLP_USER, learns
// its window and handles every message from then on.
#pragma once

#include <windows.h>

namespace tramsel {

class ModalDialog {
 public:
  virtual ~ModalDialog() = default;

 protected:
  // Runs the dialog template modally, owned by `owner`; answers its end code.
  INT_PTR RunModal(int templateId, HWND owner);
  // Every message from WM_INITDIALOG on; window_ is set before it.
  virtual INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  HWND window_ = nullptr;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace tramsel
