// The code preview dialog (template 190): the program in the editor, parsed
// as a transfer parses it, drawn as the wire will cut it, with a tree of its
// moving and stopping lines and its geometry warnings. Choosing a node shows
// that move and selects its line in the editor; clicking a move chooses its
// node. The machine chosen here becomes the current machine as in the main
// window, and "传送文件" asks for the program to be sent.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/modal_dialog_win32.h"
#include "app/path_view_win32.h"
#include "code3b/code_preview.h"
#include "common/operator_ui.h"
#include "config/app_settings.h"
#include "config/mac_table.h"

namespace tramsel {

// What a node of the preview's tree stands for.
enum class NodeKind : uint8_t { Row, RowGroup, Warnings, Warning, WarningGroup };

class Dlg_Codepreview final : public ModalDialog, public PathViewHost {
 public:
  // `editor`: the main window's code editor. `chooseMachine` makes machine n
  // (from 1) the current one, as the main window's selector does.
  Dlg_Codepreview(HWND owner, HWND editor, const AppSettings& settings, OperatorUi& ui, const MacTable& machines,
                  std::function<void(int machine)> chooseMachine);
  // IDOK when the operator asked for the program to be sent, else IDCANCEL.
  INT_PTR DoModal();

  // PathViewHost
  void OnMoveHovered(std::optional<size_t> move) override;
  void OnMoveClicked(size_t move) override;

 private:
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  INT_PTR OnNotify(const NMHDR& header);
  void OnInitDialog();
  void LayOut(int width, int height);

  // Parses and draws the editor's program anew.
  void Build();
  // The nodes of a list of rows or warnings while they stand in the tree,
  // and of its groups.
  struct NodeList {
    std::vector<HTREEITEM> items;
    std::vector<HTREEITEM> groups;
  };
  void FillTree();
  HTREEITEM AddNode(HTREEITEM parent, LPARAM node, bool hasChildren = false);
  void AddList(HTREEITEM parent, NodeKind item, NodeKind group, size_t count, NodeList& list);
  void FillGroup(NodeKind item, size_t group, NodeList& list);
  void OnNodeChosen(LPARAM node);
  void ShowRow(std::optional<size_t> row);

  HWND owner_;
  HWND editor_;
  const AppSettings& settings_;
  OperatorUi& ui_;
  const MacTable& machines_;
  std::function<void(int)> chooseMachine_;
  HWND tree_ = nullptr;
  SIZE smallest_{};  // the template's size, which the dialog never goes below
  SIZE templateClient_{};
  std::vector<RECT> places_;  // of the controls that follow the size, in the template

  CodePreview preview_;
  PathView view_;
  NodeList rows_;
  NodeList warnings_;
  bool filling_ = false;  // the tree's own selection changes while it is refilled
};

}  // namespace tramsel
