/*
 * Holds the machine dialog's selected number and turns each edit into a change of that machine's
 * record in the shared MacTable. Each edit returns a MacEditEffect telling the window what to
 * redraw. Most edits are ignored unless live is set and a machine is selected. After a list button
 * the window rebuilds the list and calls ClampSelection.
 */
#include "config/mac_config_editor.h"

#include <algorithm>

namespace tramsel {

namespace {

// A value without a table text shows as an empty cell.
Text OptionalText(std::optional<TextView> text) { return text ? Text(*text) : Text(); }

}  // namespace

MacListRow MacConfigEditor::Row(int machine) const {
  const MacRecord& record = machines_.slot(machine);
  return {DecimalText(machine),
          record.name,
          OptionalText(modeText(record.downloadMode)),
          OptionalText(speedText(record.syncSpeed)),
          DecimalText(record.emptyAnswers),
          DecimalText(record.masterStation),
          DecimalText(record.subStation),
          OptionalText(statusText(record.status))};
}

// Only lowers the selection, never raises it: selection 5 with count 4 becomes 4.
void MacConfigEditor::ClampSelection() { selection = std::min(selection, machines_.count); }

MacEditorTexts MacConfigEditor::EditorTexts() const {
  const MacRecord& record = machines_.slot(selection);
  // Mode items are 0-based against values from 1, so downloadMode 1 shows item 0; speed items
  // equal the speed values.
  return {DecimalText(selection),
          record.name,
          modeText(record.downloadMode) ? record.downloadMode - 1 : -1,
          speedText(record.syncSpeed) ? record.syncSpeed : -1,
          DecimalText(record.emptyAnswers),
          DecimalText(record.masterStation),
          DecimalText(record.subStation)};
}

MacEditEffect MacConfigEditor::NameChanged(TextView text, bool live) {
  if (!Editable(live)) return MacEditEffect::None;
  // "@" separates the fields of a machine row in the configuration file.
  if (text.find(u'@') != TextView::npos) {
    ui_.ShowMessage(u"错误:\r\n名称中不得含有'@'字符");
    // The typed name is not stored; rebuilding reloads the editor with the record's name.
    return MacEditEffect::RebuildAndLoad;
  }
  Selected().name = Text(text);
  return MacEditEffect::RedrawRow;
}

MacEditEffect MacConfigEditor::ModeChosen(int item, bool live) {
  // Item n stands for mode n + 1, the inverse of EditorTexts.
  if (!Editable(live) || !modeText(item + 1)) return MacEditEffect::None;
  Selected().downloadMode = static_cast<uint8_t>(item + 1);
  return MacEditEffect::RedrawRow;
}

MacEditEffect MacConfigEditor::SpeedChosen(int item, bool live) {
  if (!Editable(live) || !speedText(item)) return MacEditEffect::None;
  Selected().syncSpeed = static_cast<uint8_t>(item);
  return MacEditEffect::RedrawRow;
}

MacEditEffect MacConfigEditor::EmptyAnswersChanged(TextView text, bool live) {
  if (!Editable(live)) return MacEditEffect::None;
  const int value = ReadDecimal(text);
  // A pasted negative number is out of range as much as one above 255.
  Selected().emptyAnswers = static_cast<uint8_t>(value < 0 || value > 255 ? 10 : value);
  return MacEditEffect::RedrawRow;
}

MacEditEffect MacConfigEditor::SubStationChanged(TextView text, bool live) {
  if (!Editable(live)) return MacEditEffect::None;
  const int value = ReadDecimal(text);
  // Out-of-range input, 0 included, stores substation 1.
  Selected().subStation = static_cast<uint8_t>(value < 1 || value > 255 ? 1 : value);
  return MacEditEffect::RedrawRow;
}

MacEditEffect MacConfigEditor::MasterStationChanged(TextView text) {
  if (selection == 0) return MacEditEffect::None;
  const int value = ReadDecimal(text);
  MacRecord& selected = Selected();
  // Status is re-derived only when the typed number differs from the stored one.
  if (value != selected.masterStation) {
    // A station another machine already has shares that machine's transmitter,
    // and so its state; a new station is not known yet.
    selected.status = Undetermined;
    for (int n = 1; n <= machines_.count; ++n) {
      if (n != selection && machines_.slot(n).masterStation == value) {
        selected.status = machines_.slot(n).status;
        break;
      }
    }
  }
  // Anything outside 2..255 is stored as 2.
  selected.masterStation = static_cast<uint8_t>(value >= 2 && value <= 255 ? value : 2);
  return MacEditEffect::RedrawRow;
}

// The new machine becomes the selection, at the number that insertAfter returns.
void MacConfigEditor::AddMachine() { selection = machines_.insertAfter(selection); }

// The selection is left as it is; ClampSelection after the rebuild keeps it in range.
void MacConfigEditor::DeleteMachine() { machines_.removeAt(selection); }

void MacConfigEditor::MoveUp() {
  // The first machine cannot move up; the selection follows the moved machine.
  if (machines_.count > 1 && selection > 1) {
    machines_.swapWithPrevious(selection);
    --selection;
  }
}

void MacConfigEditor::MoveDown() {
  if (machines_.count > 1 && selection < machines_.count) {
    machines_.swapWithNext(selection);
    ++selection;
  }
}

}  // namespace tramsel
