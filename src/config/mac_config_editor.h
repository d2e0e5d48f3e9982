// The rules of the machine configuration dialog: the list's rows and the
// editors over its columns, each edit written into the machine table at once.
// The dialog's window only shows what these answer.
#pragma once

#include <array>

#include "common/operator_ui.h"
#include "common/text.h"
#include "config/mac_table.h"

namespace tramsel {

// Columns of the machine list, in order.
struct MacListColumn {
  TextView header;
  int width;  // pixels
  bool centred;
};
inline constexpr std::array<MacListColumn, 8> kMacListColumns = {{
    {u"序号", 50, false},
    {u"机台名称", 160, true},
    {u"下载模式", 90, true},
    {u"同步速度", 70, true},
    {u"空应答数", 70, true},
    {u"主站号", 65, true},
    {u"子站号", 65, true},
    {u"状态", 65, true},
}};

using MacListRow = std::array<Text, kMacListColumns.size()>;

// What the editors show for the selected machine. The combo boxes show item
// `modeItem` and `speedItem` (-1: no item, for a value without a text).
struct MacEditorTexts {
  Text number;
  Text name;
  int modeItem;
  int speedItem;
  Text emptyAnswers;
  Text masterStation;
  Text subStation;
};

// What the window does after an edit.
enum class MacEditEffect {
  None,            // the edit was ignored
  RedrawRow,       // the selected machine's row changed
  RebuildAndLoad,  // rebuild the list, then load the editors
};

class MacConfigEditor {
 public:
  MacConfigEditor(MacTable& machines, OperatorUi& ui) : machines_(machines), ui_(ui) {}

  // The selected machine's number, 1-based; 0 means none and every edit is
  // ignored. Set to 1 each time the dialog opens.
  int selection = 1;

  MacListRow Row(int machine) const;
  // After a rebuild the selection is kept within the table.
  void ClampSelection();
  MacEditorTexts EditorTexts() const;
  // A click on the row that shows `number` in its first column.
  void SelectRowNumber(int number) { selection = number; }

  // Edits. `live`: some window of the program has the keyboard focus (not
  // while the dialog initialises); without it these edits are ignored.
  MacEditEffect NameChanged(TextView text, bool live);
  MacEditEffect ModeChosen(int item, bool live);
  MacEditEffect SpeedChosen(int item, bool live);
  MacEditEffect EmptyAnswersChanged(TextView text, bool live);
  MacEditEffect SubStationChanged(TextView text, bool live);
  // Runs on every keystroke and whatever the focus.
  MacEditEffect MasterStationChanged(TextView text);

  // The list buttons; after each the window rebuilds the list and loads the
  // editors.
  void AddMachine();
  void DeleteMachine();
  void MoveUp();
  void MoveDown();

 private:
  bool Editable(bool live) const { return live && selection != 0; }
  MacRecord& Selected() { return machines_.slot(selection); }

  MacTable& machines_;
  OperatorUi& ui_;
};

}  // namespace tramsel
