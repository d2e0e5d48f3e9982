/*
 * Runs a modal preview of the editor's program: it parses the program, lists the result in a tree,
 * draws its path, and ties tree selection and the drawing's clicks together. WM_INITDIALOG records
 * the template's geometry, enlarges and centres the window, fills the machine list and posts
 * WM_BUILD_PREVIEW. Build then parses the program, refills the tree and hands the path to the
 * view. Each tree node carries its kind and index in lParam, and the control asks for each node's
 * text when it draws it. Long lists stand as group nodes whose items are inserted only once the
 * group is expanded or a move inside it is clicked.
 */
#include "app/code_preview_dialog_win32.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/resource.h"
#include "app/rich_code_editor_win32.h"
#include "common/wide_text_win32.h"
#include "common/window_placement_win32.h"

namespace tramsel {

namespace {

// Posted at the start so that the parse's messages open over the dialog,
// which its template shows as soon as it is set up.
constexpr UINT WM_BUILD_PREVIEW = WM_APP + 1;

// A tree node's kind is kept in its lParam with the index of its row,
// warning or group.
constexpr int kKindBits = 3;

// The index is shifted above the kind's three low bits. For example, Warning (3) at index 5 gives
// 5 << 3 | 3 = 43; KindOf(43) is 43 & 7 = 3 and IndexOf(43) is 43 >> 3 = 5. Three bits hold all
// five kinds, 0 to 4.
LPARAM Node(NodeKind kind, size_t index) {
  return static_cast<LPARAM>(index << kKindBits | static_cast<size_t>(kind));
}
NodeKind KindOf(LPARAM node) { return static_cast<NodeKind>(node & ((1 << kKindBits) - 1)); }
size_t IndexOf(LPARAM node) { return static_cast<size_t>(node) >> kKindBits; }

// How the controls follow the dialog's size: the share of the growth in
// width and height that moves each edge from its place in the template. The
// tree takes a part of the width, the drawing the rest; the buttons keep to
// the bottom right corner.
constexpr double kTreeShare = 0.35;
constexpr double kOpeningSize = 1.4;  // times the template's
// Each field is the fraction of the growth added to that edge. If the dialog grows 200 px wider,
// the tree's right edge and the drawing's left edge both move 0.35 × 200 = 70 px, and the
// drawing's right edge moves 200 px.
struct Anchor {
  int id;
  double left, right, top, bottom;
};
constexpr Anchor kAnchors[] = {
    {IDC_PREVIEW_TREE, 0, kTreeShare, 0, 1},
    {IDC_PREVIEW_CAPTION, kTreeShare, kTreeShare, 0, 0},
    {IDC_PREVIEW_MACHINES, kTreeShare, kTreeShare, 0, 0},
    {IDC_PREVIEW_HOVER, kTreeShare, 1, 0, 0},
    {IDC_PREVIEW_DRAWING, kTreeShare, 1, 0, 1},
    {IDOK, 1, 1, 1, 1},
    {IDC_PREVIEW_BUILD, 1, 1, 1, 1},
    {IDCANCEL, 1, 1, 1, 1},
};

}  // namespace

Dlg_Codepreview::Dlg_Codepreview(HWND owner, HWND editor, const AppSettings& settings, OperatorUi& ui,
                                 const MacTable& machines, std::function<void(int)> chooseMachine)
    : owner_(owner),
      editor_(editor),
      settings_(settings),
      ui_(ui),
      machines_(machines),
      chooseMachine_(std::move(chooseMachine)) {}

INT_PTR Dlg_Codepreview::DoModal() {
  // Registration comes before RunModal creates the template's controls.
  PathView::Register();
  return RunModal(IDD_CODEPREVIEW, owner_);
}

INT_PTR Dlg_Codepreview::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return TRUE;
    case WM_BUILD_PREVIEW:
      Build();
      return TRUE;
    case WM_SIZE:
      LayOut(LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_GETMINMAXINFO:
      // smallest_ is the window's size at init, so the dialog never shrinks below its template and
      // LayOut's growth never turns negative.
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {smallest_.cx, smallest_.cy};
      return TRUE;
    case WM_NOTIFY: {
      const INT_PTR result = OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
      // A dialog procedure returns a notification's result through DWLP_MSGRESULT; returning TRUE
      // only says the message was handled.
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          EndDialog(window_, LOWORD(wParam));
          return TRUE;
        case IDC_PREVIEW_BUILD:
          Build();
          return TRUE;
        case IDC_PREVIEW_MACHINES:
          if (HIWORD(wParam) == CBN_SELCHANGE) {
            const LRESULT chosen = SendDlgItemMessageW(window_, IDC_PREVIEW_MACHINES, CB_GETCURSEL, 0, 0);
            // Combo entries count from 0 and machines from 1, so the third entry (index 2) chooses
            // machine 3.
            if (chosen != CB_ERR) chooseMachine_(static_cast<int>(chosen) + 1);
          }
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

void Dlg_Codepreview::OnInitDialog() {
  tree_ = GetDlgItem(window_, IDC_PREVIEW_TREE);
  view_.Attach(GetDlgItem(window_, IDC_PREVIEW_DRAWING), *this);
  RECT rect;
  GetWindowRect(window_, &rect);
  smallest_ = {rect.right - rect.left, rect.bottom - rect.top};
  GetClientRect(window_, &rect);
  templateClient_ = {rect.right, rect.bottom};
  for (const Anchor& anchor : kAnchors) {
    HWND control = GetDlgItem(window_, anchor.id);
    GetWindowRect(control, &rect);
    // The RECT is mapped as its two corner points into client coordinates. places_ is filled in
    // kAnchors order, and LayOut relies on that order to pair each place with its anchor.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
    places_.push_back(rect);
  }
  // It opens larger than its template, as far as the screen has room.
  const RECT area = WorkAreaOf(window_);
  // The size is clamped to the work area and then raised back to the template. With a 600 px
  // template and an 800 px work area: min(840, 800) = 800, max(800, 600) = 800. This SetWindowPos
  // sends WM_SIZE, which now finds places_ filled.
  const int width = std::min<int>(smallest_.cx * kOpeningSize, area.right - area.left);
  const int height = std::min<int>(smallest_.cy * kOpeningSize, area.bottom - area.top);
  SetWindowPos(window_, nullptr, 0, 0, std::max<int>(width, smallest_.cx), std::max<int>(height, smallest_.cy),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CentreOnOwner(window_);
  // Enter draws the program anew; sending it takes the button itself.
  SendMessageW(window_, DM_SETDEFID, IDC_PREVIEW_BUILD, 0);

  HWND machines = GetDlgItem(window_, IDC_PREVIEW_MACHINES);
  for (int n = 1; n <= machines_.count; ++n) {
    SendMessageW(machines, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(machines_.slot(n).name)));
  }
  const bool selectable = machines_.current >= 1 && machines_.current <= machines_.count;
  // A current machine outside 1..count leaves the list with no selection (-1).
  SendMessageW(machines, CB_SETCURSEL, selectable ? machines_.current - 1 : -1, 0);
  PostMessageW(window_, WM_BUILD_PREVIEW, 0, 0);
}

void Dlg_Codepreview::LayOut(int width, int height) {
  if (places_.empty()) return;  // sizes before the dialog is set up
  // With a 500×300 template client now sized 700×400, grownX = 200 and grownY = 100. The tree's
  // right edge moves +70 and its bottom +100; the buttons move by 200 and 100. Fractions are
  // truncated.
  const double grownX = width - templateClient_.cx, grownY = height - templateClient_.cy;
  for (size_t i = 0; i < std::size(kAnchors); ++i) {
    const Anchor& anchor = kAnchors[i];
    const RECT& place = places_[i];
    const int left = place.left + static_cast<int>(grownX * anchor.left);
    const int right = place.right + static_cast<int>(grownX * anchor.right);
    const int top = place.top + static_cast<int>(grownY * anchor.top);
    const int bottom = place.bottom + static_cast<int>(grownY * anchor.bottom);
    SetWindowPos(GetDlgItem(window_, anchor.id), nullptr, left, top, right - left, bottom - top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Repaints the whole dialog, so the areas the moved controls left are drawn again.
  InvalidateRect(window_, nullptr, TRUE);
}

void Dlg_Codepreview::Build() {
  RichCodeEditor editor(editor_);
  preview_ = BuildCodePreview(editor, settings_, ui_);
  // A faulty line is shown with the editor focused, as a transfer shows it;
  // the keys stay with this dialog, modal over the editor.
  if (!preview_.parsed) SetFocus(tree_);
  // The hover text names a move of the previous preview, so it is cleared.
  SetDlgItemTextW(window_, IDC_PREVIEW_HOVER, L"");
  FillTree();
  // A failed parse gives the view no path, only the failure.
  view_.Show(preview_.parsed ? &preview_.path : nullptr, preview_.failure);
}

HTREEITEM Dlg_Codepreview::AddNode(HTREEITEM parent, LPARAM node, bool hasChildren) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = LPSTR_TEXTCALLBACKW;  // texts are made when shown
  insert.item.lParam = node;
  // A nonzero cChildren shows the expand button before any child exists; this is what lets a group
  // be filled only when it is opened.
  insert.item.cChildren = hasChildren ? 1 : 0;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void Dlg_Codepreview::FillTree() {
  // While filling_ is set, the selection changes caused by deleting and inserting nodes are not
  // taken as the operator's choice.
  filling_ = true;
  // Without drawing between the nodes, or every node costs as much as all.
  SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  // Both lists are cleared because their handles belonged to the deleted nodes.
  rows_ = {};
  warnings_ = {};
  if (preview_.parsed) {
    const size_t warnings = preview_.path.warnings.size();
    // The warnings heading is added whenever the parse succeeded; its index 0 is unused, and it
    // gets an expander only when there are warnings.
    HTREEITEM top = AddNode(TVI_ROOT, Node(NodeKind::Warnings, 0), warnings > 0);
    AddList(top, NodeKind::Warning, NodeKind::WarningGroup, warnings, warnings_);
    if (warnings > 0) SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
    AddList(TVI_ROOT, NodeKind::Row, NodeKind::RowGroup, preview_.lines.size(), rows_);
  }
  SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
  filling_ = false;
}

void Dlg_Codepreview::AddList(HTREEITEM parent, NodeKind item, NodeKind group, size_t count, NodeList& list) {
  list.items.assign(count, nullptr);
  // When GroupCount yields no groups, the items go straight under the parent. Otherwise only group
  // nodes are added, and every item handle stays null until FillGroup.
  list.groups.assign(GroupCount(count), nullptr);
  if (list.groups.empty()) {
    for (size_t i = 0; i < count; ++i) list.items[i] = AddNode(parent, Node(item, i));
  } else {
    for (size_t g = 0; g < list.groups.size(); ++g) list.groups[g] = AddNode(parent, Node(group, g), true);
  }
}

void Dlg_Codepreview::FillGroup(NodeKind item, size_t group, NodeList& list) {
  const RowRange range = GroupRange(list.items.size(), group);
  // A null first handle means the group has not been filled yet. Filled groups return at once, so
  // expanding again or clicking again adds no duplicates.
  if (list.items[range.first]) return;
  for (size_t i = range.first; i < range.end; ++i) list.items[i] = AddNode(list.groups[group], Node(item, i));
}

INT_PTR Dlg_Codepreview::OnNotify(const NMHDR& header) {
  if (header.idFrom != IDC_PREVIEW_TREE) return 0;
  switch (header.code) {
    case TVN_GETDISPINFOW: {
      // The header is the start of an NMTVDISPINFOW whose item the control reads the text back
      // from, so it is written through.
      TVITEMW& item = reinterpret_cast<NMTVDISPINFOW&>(const_cast<NMHDR&>(header)).item;
      if (!(item.mask & TVIF_TEXT) || item.cchTextMax <= 0) return 0;
      const size_t index = IndexOf(item.lParam);
      Text text;
      switch (KindOf(item.lParam)) {
        case NodeKind::Row: text = preview_.RowText(index); break;
        case NodeKind::RowGroup: text = preview_.RowGroupText(index); break;
        case NodeKind::Warnings: text = preview_.WarningsText(); break;
        case NodeKind::Warning: text = WarningLine(preview_.path.warnings[index]); break;
        case NodeKind::WarningGroup: text = preview_.WarningGroupText(index); break;
      }
      // One place is kept for the terminator. With cchTextMax 260 and a 300-character text, 259
      // characters are copied and the terminator lands at index 259.
      const size_t length = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
      std::copy_n(text.data(), length, reinterpret_cast<char16_t*>(item.pszText));
      item.pszText[length] = L'\0';
      return 0;
    }
    case TVN_ITEMEXPANDINGW: {
      const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
      if (change.action & TVE_EXPAND) {
        const LPARAM node = change.itemNew.lParam;
        // The group is filled before the control opens it, so its children are there when it
        // shows.
        if (KindOf(node) == NodeKind::RowGroup) FillGroup(NodeKind::Row, IndexOf(node), rows_);
        if (KindOf(node) == NodeKind::WarningGroup) FillGroup(NodeKind::Warning, IndexOf(node), warnings_);
      }
      return FALSE;  // let it open
    }
    case TVN_SELCHANGEDW:
      if (!filling_) OnNodeChosen(reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.lParam);
      return 0;
  }
  return 0;
}

void Dlg_Codepreview::OnNodeChosen(LPARAM node) {
  switch (KindOf(node)) {
    case NodeKind::Row:
      ShowRow(IndexOf(node));
      break;
    case NodeKind::Warning:
      // RowOfLine gives no row for some lines; ShowRow then clears the drawing's selection.
      ShowRow(preview_.RowOfLine(preview_.path.warnings[IndexOf(node)].line));
      break;
    case NodeKind::RowGroup:
    case NodeKind::Warnings:
    case NodeKind::WarningGroup:
      view_.Select(std::nullopt);
      break;
  }
}

// The row's move in the selection's colour and its line selected in the
// editor, which keeps the focus where it is.
void Dlg_Codepreview::ShowRow(std::optional<size_t> row) {
  view_.Select(row ? preview_.MoveOfRow(*row) : std::nullopt);
  if (row) SelectRichEditLine(editor_, preview_.lineNumbers[*row] - 1);
}

void Dlg_Codepreview::OnMoveHovered(std::optional<size_t> move) {
  // Leaving every move clears the hover text.
  const Text text = move ? preview_.RowText(preview_.rowOfMove[*move]) : Text();
  SetDlgItemTextW(window_, IDC_PREVIEW_HOVER, Wide(text));
}

void Dlg_Codepreview::OnMoveClicked(size_t move) {
  const size_t row = preview_.rowOfMove[move];
  // The row's group must be filled and expanded before the row's handle exists to select.
  // Selecting it raises TVN_SELCHANGED, so a click reaches ShowRow through OnNodeChosen, the same
  // way choosing the node does.
  if (!rows_.groups.empty()) {
    const size_t group = GroupOf(row);
    FillGroup(NodeKind::Row, group, rows_);
    SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(rows_.groups[group]));
  }
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(rows_.items[row]));
}

}  // namespace tramsel
