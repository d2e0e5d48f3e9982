/*
 * Lets a dialog object handle the messages of the modal dialog it runs, by passing itself in with
 * WM_INITDIALOG and keeping itself in DWLP_USER.
 */
#include "app/modal_dialog_win32.h"

namespace tramsel {

INT_PTR ModalDialog::RunModal(int templateId, HWND owner) {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), owner, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK ModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ModalDialog* self;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<ModalDialog*>(lParam);
    self->window_ = window;
    SetWindowLongPtrW(window, DWLP_USER, lParam);
  } else {
    self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  }
  // Messages sent before WM_INITDIALOG find no object stored and get FALSE.
  return self ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

}  // namespace tramsel
