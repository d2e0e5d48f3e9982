// What the code preview window shows of the program in the editor: the
// program parsed as a transfer parses it and traced, the rows of its tree
// (one per line that moves or stops, and the geometry's warnings), and, when
// the parse fails, why nothing is drawn.
//
//   CodePreview preview = BuildCodePreview(editor, settings, ui);
//   if (!preview.parsed) ShowWhy(preview.failure);
//   for (size_t row = 0; row < preview.lines.size(); ++row) AddNode(preview.RowText(row));
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "code3b/code_editor.h"
#include "code3b/code_geometry.h"
#include "code3b/parsed_line.h"
#include "common/operator_ui.h"
#include "common/text.h"
#include "config/app_settings.h"

namespace tramsel {

// A tree control takes seconds to hold 200,000 nodes: a longer list (of
// rows, or of warnings) is shown in groups, each group's nodes added when it
// is opened.
inline constexpr size_t kRowsShownFlat = 2000;
inline constexpr size_t kRowsPerGroup = 1000;

struct RowRange {
  size_t first;
  size_t end;  // one past the last
};

// The groups of a list of `count`; none when its items stand in the tree
// themselves.
size_t GroupCount(size_t count);
RowRange GroupRange(size_t count, size_t group);
inline size_t GroupOf(size_t item) { return item / kRowsPerGroup; }

struct CodePreview {
  bool parsed = false;
  // When the parse failed: its messages, one a line, as they were shown.
  Text failure;

  // The rows: the lines that move or stop, in program order, and the editor
  // line of each, counted from 1 as the parse messages count.
  std::vector<ParsedLine> lines;
  std::vector<int> lineNumbers;
  ToolPath path;
  // path.moves[m] is drawn for row rowOfMove[m]. Moves counted on U or V and
  // moves with overlong values have a row but are not drawn.
  std::vector<size_t> rowOfMove;

  // "N12: B5000 B0 B5000 GX L1", "N9: D".
  Text RowText(size_t row) const;
  std::optional<size_t> MoveOfRow(size_t row) const;
  std::optional<size_t> RowOfLine(int line) const;

  // A group's label: the editor lines its rows or warnings run from and
  // to, "N3 - N1012".
  Text RowGroupText(size_t group) const;
  Text WarningGroupText(size_t group) const;

  // The node above the warnings: "警告 (2)".
  Text WarningsText() const;
};

// Parses the editor's program as a transfer does, with the same messages
// through `ui` and the faulty line selected, and traces it.
CodePreview BuildCodePreview(CodeEditor& editor, const AppSettings& settings, OperatorUi& ui);

}  // namespace tramsel
