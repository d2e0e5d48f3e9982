/*
 * Runs the system settings dialog. Two tables tie check boxes and drop-down lists to settings
 * options, and init and the command handler walk the same tables: init shows each option's value,
 * and each click or list change writes its option straight back. The startup box, the desktop
 * button, file association and the folder chooser act on the shell or the linked folder
 * immediately. OK and Cancel both just close the dialog.
 */
#include "app/system_settings_dialog_win32.h"

#include "app/resource.h"
#include "common/window_placement_win32.h"
#include "common/wide_text_win32.h"
#include "config/shell_integration_win32.h"
#include "config/system_settings.h"

namespace tramsel {

namespace {

struct CheckOption {
  int id;
  SettingsOption option;
};
// Each check box maps to one option, which is stored as 1 when the box is checked and 0 when it is
// not.
constexpr CheckOption kCheckOptions[] = {
    {IDC_SETTINGS_CHANGE_MON_DIR, SettingsOption::ChangeMonDir},
    {IDC_SETTINGS_AUTO_DOWN, SettingsOption::AutoDown},
    {IDC_SETTINGS_AUTO_DOWN_ASK, SettingsOption::AutoDownAsk},
};

struct ListOption {
  int id;
  SettingsOption option;
  const wchar_t* items[2];
};
// Each list holds exactly two items. The index of the chosen item is the value written back to the
// option, and ListItemFor picks which item init shows for the stored value.
constexpr ListOption kListOptions[] = {
    {IDC_SETTINGS_LINE_COUNTER, SettingsOption::LineCounterType, {L"暂停/停止纳入统计", L"暂停/停止指令不计数"}},
    {IDC_SETTINGS_JUMP_CODE, SettingsOption::JumpCodeProcessType, {L"仅过滤", L"生成代码"}},
};

}  // namespace

void Dlg_SysSettings::DoModal() {
  RunModal(IDD_SYSSETTINGS, owner_);
}

INT_PTR Dlg_SysSettings::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

void Dlg_SysSettings::OnInitDialog() {
  CentreOnOwner(window_);
  ui_.SetOwner(window_, 0);
  // The startup box shows whether a startup shortcut exists that starts this executable, not a
  // stored setting.
  CheckDlgButton(window_, IDC_SETTINGS_STARTUP, StartupShortcutStartsThisCopy(exePath_) ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextW(window_, IDC_SETTINGS_LINKED_FOLDER, Wide(settings_.monitorDir));
  for (const CheckOption& check : kCheckOptions) {
    CheckDlgButton(window_, check.id, OptionValue(settings_, check.option) != 0 ? BST_CHECKED : BST_UNCHECKED);
  }
  for (const ListOption& list : kListOptions) {
    for (const wchar_t* item : list.items) {
      SendDlgItemMessageW(window_, list.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    SendDlgItemMessageW(window_, list.id, CB_SETCURSEL, ListItemFor(OptionValue(settings_, list.option)), 0);
  }
}

void Dlg_SysSettings::OnCommand(int id, int code) {
  switch (id) {
    case IDOK:
    case IDCANCEL:
      EndDialog(window_, id);
      return;
    case IDC_SETTINGS_STARTUP:
      OnStartupClicked();
      return;
    case IDC_SETTINGS_DESKTOP:
      if (createShortcut(CSIDL_DESKTOP, exePath_, ui_)) {
        ui_.ShowCaptionedMessage(u"创建成功", u"桌面快捷方式创建成功!");
      }
      return;
    case IDC_SETTINGS_ASSOCIATE:
      registerFileAssociation(appFolder_, exePath_, ui_);
      return;
    case IDC_SETTINGS_CHOOSE_FOLDER:
      chooseLinkedFolder();
      return;
  }
  // This is reached only for ids not handled above. The box is read after the click, so the option
  // takes the box's new state.
  for (const CheckOption& check : kCheckOptions) {
    if (check.id == id) SetOption(settings_, check.option, Checked(id) ? 1 : 0);
  }
  for (const ListOption& list : kListOptions) {
    // Only a selection change writes the option; other notifications from the same combo are
    // ignored.
    if (list.id == id && code == CBN_SELCHANGE) {
      const LRESULT item = SendDlgItemMessageW(window_, id, CB_GETCURSEL, 0, 0);
      if (item != CB_ERR) SetOption(settings_, list.option, static_cast<int>(item));
    }
  }
}

void Dlg_SysSettings::OnStartupClicked() {
  if (Checked(IDC_SETTINGS_STARTUP)) {
    // A shortcut that could not be written has been reported; the box shows
    // what is there.
    if (!createShortcut(CSIDL_STARTUP, exePath_, ui_)) CheckDlgButton(window_, IDC_SETTINGS_STARTUP, BST_UNCHECKED);
  } else {
    removeStartupShortcut();
  }
}

void Dlg_SysSettings::chooseLinkedFolder() {
  const Text folder = BrowseForLinkedFolder(window_, settings_.monitorDir);
  if (!AcceptLinkedFolder(folder, settings_, ui_)) return;
  // Once the folder is accepted, the text shown and the folder watched are read back from
  // settings_.monitorDir rather than from folder. A folder that is not accepted leaves both as
  // they were.
  SetDlgItemTextW(window_, IDC_SETTINGS_LINKED_FOLDER, Wide(settings_.monitorDir));
  host_.StartFolderWatcher(settings_.monitorDir);
}

}  // namespace tramsel
