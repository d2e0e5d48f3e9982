/*
 * Runs the machine configuration dialog: a list view shows one row per machine of the table, and
 * editors placed above the columns edit the selected machine. Each editor change goes to
 * MacConfigEditor, and Apply carries out its answer: nothing, a redraw of the selected row, or a
 * rebuild of the list with the editors reloaded. The add, delete and move buttons always rebuild
 * and reload. Management buttons only pass a request to the transmitter link. A timer rebuilds the
 * list once a second, so changes made to the table elsewhere show.
 */
#include "app/mac_config_dialog_win32.h"

#include <commctrl.h>

#include "app/resource.h"
#include "common/window_placement_win32.h"
#include "common/wide_text_win32.h"

namespace tramsel {

namespace {

// The management buttons and the link request each records.
struct ManagementButton {
  int id;
  LinkRequest request;
};
// OnCommand reaches this table only for ids its switch does not return for, including the
// delete-current button when Escape is not down.
constexpr ManagementButton kManagementButtons[] = {
    {IDC_MACCFG_DELETE_CURRENT, DeleteCurrentCode}, {IDC_MACCFG_CLEAR_ALL, ClearAllCode},
    {IDC_MACCFG_KEY_ENABLE, EnableDownloadKey},     {IDC_MACCFG_KEY_DISABLE, DisableDownloadKey},
    {IDC_MACCFG_ALLOW_MATCH, AllowStationMatching},
};

// The editors in column order (none over the status column).
constexpr int kColumnEditors[] = {IDC_MACCFG_NUMBER,        IDC_MACCFG_NAME,          IDC_MACCFG_MODE,
                                  IDC_MACCFG_SPEED,         IDC_MACCFG_EMPTY_ANSWERS, IDC_MACCFG_MASTER_STATION,
                                  IDC_MACCFG_SUB_STATION};

void SetCell(HWND list, int row, int column, const Text& text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(Wide(text));
  SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

}  // namespace

void Class_DIALOG_MacCFG::DoModal() {
  RunModal(IDD_MACCFG, owner_);
}

INT_PTR Class_DIALOG_MacCFG::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return TRUE;
    case WM_TIMER:
      // Each rebuild picks up changes made to the table elsewhere and sets the selection highlight
      // again, but leaves the editors as they are.
      if (wParam == kRefreshTimer) RebuildList();
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR& header = *reinterpret_cast<const NMHDR*>(lParam);
      // Only a plain click on the list selects a machine; every other notice is ignored.
      if (header.idFrom == IDC_MACCFG_LIST && header.code == NM_CLICK) {
        OnListClick(reinterpret_cast<const NMITEMACTIVATE&>(header));
      }
      return TRUE;
    }
    case WM_CLOSE:
      // No close box; a close asked for another way leaves as "确定" does,
      // not through id 2, which deletes the transmitter's code.
      EndDialog(window_, IDOK);
      return TRUE;
    case WM_DESTROY:
      KillTimer(window_, kRefreshTimer);
      return FALSE;
  }
  return FALSE;
}

void Class_DIALOG_MacCFG::OnInitDialog() {
  CentreOnOwner(window_);
  // While initialising_ is true, Live() is false, so the EN_CHANGE notices that LoadEditors sets
  // off reach the editor with Live() false.
  initialising_ = true;
  ui_.SetOwner(window_, 0);
  HWND list = Item(IDC_MACCFG_LIST);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  for (size_t c = 0; c < kMacListColumns.size(); ++c) {
    const MacListColumn& column = kMacListColumns[c];
    const Text header(column.header);
    LVCOLUMNW layout{};
    layout.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    layout.fmt = column.centred ? LVCFMT_CENTER : LVCFMT_LEFT;
    layout.cx = column.width;
    layout.pszText = const_cast<wchar_t*>(Wide(header));
    SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&layout));
  }
  // The columns must exist first, because the editors take their widths from the same column
  // table.
  PlaceEditorsOverColumns();
  // Items are added in enum order from HighLevelSync to LowLevelAck, and the index of the chosen
  // item is what ModeChosen receives.
  for (int mode = HighLevelSync; mode <= LowLevelAck; ++mode) {
    SendDlgItemMessageW(window_, IDC_MACCFG_MODE, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(Wide(Text(*modeText(mode)))));
  }
  for (int speed = Standard; speed <= VeryFastPlus; ++speed) {
    SendDlgItemMessageW(window_, IDC_MACCFG_SPEED, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(Wide(Text(*speedText(speed)))));
  }
  // Rows are numbered from 1; RebuildList then limits the selection through ClampSelection.
  editor_.selection = 1;
  RebuildList();
  LoadEditors();
  // The timer starts only after the first build, and WM_DESTROY kills it.
  SetTimer(window_, kRefreshTimer, kRefreshPeriodMs, nullptr);
  initialising_ = false;
}

// Each editor spans the column it edits, just above the list.
void Class_DIALOG_MacCFG::PlaceEditorsOverColumns() {
  HWND list = Item(IDC_MACCFG_LIST);
  RECT listRect;
  GetWindowRect(list, &listRect);
  // Mapping from the screen (nullptr) to the dialog gives the list's corners in client
  // coordinates, which SetWindowPos expects for a child window.
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&listRect), 2);
  int left = listRect.left + GetSystemMetrics(SM_CXBORDER);
  // Editor c takes the width of column c, so kMacListColumns needs at least as many entries as
  // kColumnEditors. With widths 40 and 120, the first editor starts one border in from the list's
  // left edge and the second 40 pixels further on; each editor keeps its own top and height.
  for (size_t c = 0; c < std::size(kColumnEditors); ++c) {
    HWND editor = Item(kColumnEditors[c]);
    RECT rect;
    GetWindowRect(editor, &rect);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
    const int width = kMacListColumns[c].width;
    SetWindowPos(editor, nullptr, left, rect.top, width, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    left += width;
  }
}

void Class_DIALOG_MacCFG::OnCommand(int id, int code) {
  switch (id) {
    case IDOK:
      EndDialog(window_, IDOK);
      return;
    case IDC_MACCFG_DELETE_CURRENT:
      // Escape reaches a dialog as id 2, which here is the button that
      // deletes the code stored in the transmitter: a key that means "leave"
      // closes the dialog as "确定" does instead.
      if (GetKeyState(VK_ESCAPE) < 0) {
        // GetKeyState is negative while the key is down, so Escape's id-2 command ends the dialog
        // as "确定" does.
        EndDialog(window_, IDOK);
        return;
      }
      break;
    case IDC_MACCFG_NAME:
      if (code == EN_CHANGE) Apply(editor_.NameChanged(EditText(id), Live()));
      return;
    case IDC_MACCFG_EMPTY_ANSWERS:
      if (code == EN_CHANGE) Apply(editor_.EmptyAnswersChanged(EditText(id), Live()));
      return;
    case IDC_MACCFG_SUB_STATION:
      if (code == EN_CHANGE) Apply(editor_.SubStationChanged(EditText(id), Live()));
      return;
    case IDC_MACCFG_MASTER_STATION:
      if (code == EN_CHANGE) Apply(editor_.MasterStationChanged(EditText(id)));
      return;
    case IDC_MACCFG_MODE:
      if (code == CBN_SELCHANGE) {
        const int item = static_cast<int>(SendDlgItemMessageW(window_, id, CB_GETCURSEL, 0, 0));
        Apply(editor_.ModeChosen(item, Live()));
      }
      return;
    case IDC_MACCFG_SPEED:
      if (code == CBN_SELCHANGE) {
        const int item = static_cast<int>(SendDlgItemMessageW(window_, id, CB_GETCURSEL, 0, 0));
        Apply(editor_.SpeedChosen(item, Live()));
      }
      return;
    case IDC_MACCFG_ADD:
      editor_.AddMachine();
      Apply(MacEditEffect::RebuildAndLoad);
      return;
    case IDC_MACCFG_DELETE:
      editor_.DeleteMachine();
      Apply(MacEditEffect::RebuildAndLoad);
      return;
    case IDC_MACCFG_UP:
      editor_.MoveUp();
      Apply(MacEditEffect::RebuildAndLoad);
      return;
    case IDC_MACCFG_DOWN:
      editor_.MoveDown();
      Apply(MacEditEffect::RebuildAndLoad);
      return;
  }
  for (const ManagementButton& button : kManagementButtons) {
    // The button only passes its request to the link; the dialog changes nothing else.
    if (button.id == id) link_.RequestLinkOperation(button.request);
  }
}

void Class_DIALOG_MacCFG::OnListClick(const NMITEMACTIVATE& click) {
  // A click that hits no row gives a negative item.
  if (click.iItem < 0) return;
  wchar_t number[16] = L"";
  LVITEMW item{};
  item.iSubItem = 0;
  item.pszText = number;
  item.cchTextMax = 16;
  SendMessageW(Item(IDC_MACCFG_LIST), LVM_GETITEMTEXTW, click.iItem, reinterpret_cast<LPARAM>(&item));
  // The machine is chosen by the number shown in the first column, read as decimal, not by the
  // row's position.
  editor_.SelectRowNumber(ReadDecimal(FromWide(number)));
  LoadEditors();
}

void Class_DIALOG_MacCFG::Apply(MacEditEffect effect) {
  switch (effect) {
    case MacEditEffect::None:
      break;
    case MacEditEffect::RedrawRow:
      RedrawSelectedRow();
      break;
    case MacEditEffect::RebuildAndLoad:
      RebuildList();
      LoadEditors();
      break;
  }
}

void Class_DIALOG_MacCFG::RebuildList() {
  HWND list = Item(IDC_MACCFG_LIST);
  // Redraw stays off until ShowSelection turns it back on, so the list is not painted half built;
  // each path that turns it off has to end in ShowSelection.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (int n = 1; n <= machines_.count; ++n) {
    const MacListRow row = editor_.Row(n);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = n - 1;
    item.pszText = const_cast<wchar_t*>(Wide(row[0]));
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The insert sets cell 0 itself; SetCell fills the other cells.
    for (size_t c = 1; c < row.size(); ++c) SetCell(list, n - 1, static_cast<int>(c), row[c]);
  }
  // The selection is clamped after the rows exist and before ShowSelection uses it as a zero-based
  // row.
  editor_.ClampSelection();
  ShowSelection();
}

void Class_DIALOG_MacCFG::RedrawSelectedRow() {
  HWND list = Item(IDC_MACCFG_LIST);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  const MacListRow row = editor_.Row(editor_.selection);
  // Only the selected row's cells are rewritten; the other rows keep their text.
  for (size_t c = 0; c < row.size(); ++c) SetCell(list, editor_.selection - 1, static_cast<int>(c), row[c]);
  ShowSelection();
}

void Class_DIALOG_MacCFG::ShowSelection() {
  HWND list = Item(IDC_MACCFG_LIST);
  const int row = editor_.selection - 1;
  SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  // FALSE asks for no erase before the repaint.
  InvalidateRect(list, nullptr, FALSE);
}

// Setting an editor's text is a change of that editor: its rule runs.
void Class_DIALOG_MacCFG::LoadEditors() {
  const MacEditorTexts texts = editor_.EditorTexts();
  SetDlgItemTextW(window_, IDC_MACCFG_NUMBER, Wide(texts.number));
  SetDlgItemTextW(window_, IDC_MACCFG_NAME, Wide(texts.name));
  // CB_SETCURSEL sends no CBN_SELCHANGE, so unlike the edit boxes the two combo boxes run no rule
  // when they are loaded.
  SendDlgItemMessageW(window_, IDC_MACCFG_MODE, CB_SETCURSEL, texts.modeItem, 0);
  SendDlgItemMessageW(window_, IDC_MACCFG_SPEED, CB_SETCURSEL, texts.speedItem, 0);
  SetDlgItemTextW(window_, IDC_MACCFG_EMPTY_ANSWERS, Wide(texts.emptyAnswers));
  SetDlgItemTextW(window_, IDC_MACCFG_MASTER_STATION, Wide(texts.masterStation));
  SetDlgItemTextW(window_, IDC_MACCFG_SUB_STATION, Wide(texts.subStation));
}

Text Class_DIALOG_MacCFG::EditText(int id) const { return WindowTextOf(Item(id)); }

}  // namespace tramsel
