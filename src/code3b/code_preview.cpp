/*
 * Builds the preview by parsing through a wrapper interface that passes every message on and also
 * keeps its text, so a failed parse leaves what the operator saw in `failure`. On success it
 * traces the path, drops a final end line from the rows and maps each move to its row. The row
 * lookups are binary searches over rowOfMove and lineNumbers, both ascending. The group helpers
 * cut long lists into chunks of kRowsPerGroup for the tree labels.
 */
#include "code3b/code_preview.h"

#include <algorithm>
#include <utility>

#include "code3b/code_image.h"
#include "code3b/code_parser.h"

namespace tramsel {

namespace {

// Shows every message as the operator's interface does and keeps its text.
class NotingUi final : public OperatorUi {
 public:
  explicit NotingUi(OperatorUi& ui) : ui_(ui) {}
  void ShowMessage(TextView text) override {
    Note(text);
    ui_.ShowMessage(text);
  }
  void ShowCaptionedMessage(TextView caption, TextView text) override {
    Note(text);
    ui_.ShowCaptionedMessage(caption, text);
  }
  // Questions and status text are passed on without being kept: only messages explain a failure.
  bool Ask(TextView caption, TextView text) override { return ui_.Ask(caption, text); }
  void SetStatusText(TextView text) override { ui_.SetStatusText(text); }

  Text noted;

 private:
  void Note(TextView text) {
    // Messages are joined by CR LF, with nothing before the first.
    if (!noted.empty()) noted += u"\r\n";
    noted += text;
  }
  OperatorUi& ui_;
};

}  // namespace

CodePreview BuildCodePreview(CodeEditor& editor, const AppSettings& settings, OperatorUi& ui) {
  CodePreview preview;
  NotingUi noting(ui);
  CodeImage unused;  // the parse empties it; the preview builds none
  if (!ParseCodeDocument(editor, settings, noting, preview.lines, unused, &preview.lineNumbers)) {
    // The lines accepted before the fault are dropped, so no rows of a half parse are shown.
    preview.lines.clear();
    preview.lineNumbers.clear();
    preview.failure = std::move(noting.noted);
    return preview;
  }
  preview.parsed = true;
  // Traced before the end line is dropped, so the trace still receives it.
  preview.path = TraceToolPath(preview.lines, preview.lineNumbers);
  // The parse stops after "DD", so an end line can only be the last.
  if (!preview.lines.empty() && preview.lines.back().kind() == LineKind::End) {
    preview.lines.pop_back();
    preview.lineNumbers.pop_back();
  }
  // The moves are drawn in the order of their lines, some lines without one.
  preview.rowOfMove.reserve(preview.path.moves.size());
  size_t row = 0;
  for (const PathMove& move : preview.path.moves) {
    while (preview.lineNumbers[row] != move.line) ++row;
    preview.rowOfMove.push_back(row);
  }
  return preview;
}

Text CodePreview::RowText(size_t row) const {
  const ParsedLine& line = lines[row];
  Text text = u"N" + DecimalText(lineNumbers[row]) + u": ";
  // With the end line removed, a row that is not a move is a stop.
  if (line.kind() != LineKind::Move) return text + u"D";
  for (std::string_view value : {line.x(), line.y(), line.j()}) {
    text += u'B';
    text.append(value.begin(), value.end());
    text += u' ';
  }
  text += u'G';
  text += AxisName(line.axis());
  text += u' ';
  text += WordName(line.word());
  if (line.jump()) text += u" /J";
  return text;
}

std::optional<size_t> CodePreview::MoveOfRow(size_t row) const {
  // Relies on rowOfMove ascending, as the walk builds it; a row whose move was not drawn gives
  // nothing.
  const auto found = std::lower_bound(rowOfMove.begin(), rowOfMove.end(), row);
  if (found == rowOfMove.end() || *found != row) return std::nullopt;
  return static_cast<size_t>(found - rowOfMove.begin());
}

std::optional<size_t> CodePreview::RowOfLine(int line) const {
  // lineNumbers ascend because the parse reads the editor top down.
  const auto found = std::lower_bound(lineNumbers.begin(), lineNumbers.end(), line);
  if (found == lineNumbers.end() || *found != line) return std::nullopt;
  return static_cast<size_t>(found - lineNumbers.begin());
}

// 2000 items give no groups; 2001 give three, the last GroupRange(2001, 2) = {2000, 2001}.
size_t GroupCount(size_t count) { return count <= kRowsShownFlat ? 0 : (count + kRowsPerGroup - 1) / kRowsPerGroup; }

RowRange GroupRange(size_t count, size_t group) {
  return {group * kRowsPerGroup, std::min(count, (group + 1) * kRowsPerGroup)};
}

namespace {

Text LinesText(int first, int last) { return u"N" + DecimalText(first) + u" - N" + DecimalText(last); }

}  // namespace

Text CodePreview::RowGroupText(size_t group) const {
  const RowRange range = GroupRange(lines.size(), group);
  // Valid only for a group below GroupCount, where the range is not empty.
  return LinesText(lineNumbers[range.first], lineNumbers[range.end - 1]);
}

Text CodePreview::WarningGroupText(size_t group) const {
  const RowRange range = GroupRange(path.warnings.size(), group);
  return LinesText(path.warnings[range.first].line, path.warnings[range.end - 1].line);
}

Text CodePreview::WarningsText() const {
  return u"警告 (" + DecimalText(static_cast<long long>(path.warnings.size())) + u")";
}

}  // namespace tramsel
