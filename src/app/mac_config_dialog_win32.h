// The machine configuration dialog (template 183): the machines in a list,
// the selected one edited in place, and the transmitter's management
// commands for the current machine.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "app/modal_dialog_win32.h"
#include "common/window_operator_ui_win32.h"
#include "config/mac_config_editor.h"
#include "config/mac_table.h"
#include "link/transmitter_link.h"

namespace tramsel {

class Class_DIALOG_MacCFG final : public ModalDialog {
 public:
  Class_DIALOG_MacCFG(HWND owner, const Text& appName, MacTable& machines, TransmitterLink& link)
      : owner_(owner), machines_(machines), link_(link), ui_(appName), editor_(machines, ui_) {}
  void DoModal();

 private:
  static constexpr UINT_PTR kRefreshTimer = 1;
  static constexpr UINT kRefreshPeriodMs = 1000;

  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnInitDialog();
  void OnCommand(int id, int code);
  void OnListClick(const NMITEMACTIVATE& click);
  void PlaceEditorsOverColumns();

  void RebuildList();
  void RedrawSelectedRow();
  void ShowSelection();
  void LoadEditors();
  void Apply(MacEditEffect effect);
  // Some window of the program has the keyboard focus, and the dialog is
  // not initialising.
  bool Live() const { return !initialising_ && GetFocus() != nullptr; }
  Text EditText(int id) const;
  HWND Item(int id) const { return GetDlgItem(window_, id); }

  HWND owner_;
  MacTable& machines_;
  TransmitterLink& link_;
  WindowOperatorUi ui_;
  MacConfigEditor editor_;
  bool initialising_ = false;
};

}  // namespace tramsel
