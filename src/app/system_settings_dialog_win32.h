// The system settings dialog (template 185): every control acts at once on
// the settings or on the shell; closing it undoes nothing.
#pragma once

#include <windows.h>

#include "app/modal_dialog_win32.h"
#include "common/window_operator_ui_win32.h"
#include "config/app_settings.h"
#include "config/config_file.h"

namespace tramsel {

class Dlg_SysSettings final : public ModalDialog {
 public:
  // host: starts the linked-folder watcher on a newly chosen folder.
  Dlg_SysSettings(HWND owner, const Text& appName, const Text& appFolder, const Text& exePath,
                  AppSettings& settings, ConfigHost& host)
      : owner_(owner), appFolder_(appFolder), exePath_(exePath), settings_(settings), host_(host), ui_(appName) {}
  void DoModal();

 private:
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnInitDialog();
  void OnCommand(int id, int code);
  void OnStartupClicked();
  void chooseLinkedFolder();
  bool Checked(int id) const { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }

  HWND owner_;
  const Text& appFolder_;
  const Text& exePath_;
  AppSettings& settings_;
  ConfigHost& host_;
  WindowOperatorUi ui_;
};

}  // namespace tramsel
