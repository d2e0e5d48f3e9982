/*
 * Adapts a rich edit control to the CodeEditor interface the parser reads. LineCount takes a
 * snapshot of the control's whole text into text_ and splits it into lines_, and LineText then
 * hands out views into that snapshot, so LineCount has to run before LineText and again after any
 * edit. The other methods pass straight through to edit-control messages. SelectRichEditLine
 * selects one whole line and scrolls to it.
 */
#include "app/rich_code_editor_win32.h"

#include <richedit.h>

#include <algorithm>

namespace tramsel {

int RichCodeEditor::LineCount() {
  // Read straight into the held text, not through a copy.
  const int length = GetWindowTextLengthW(editor_);
  // The extra element is room for the terminating null that GetWindowTextW writes; the buffer is
  // then cut to the count actually copied, so a failed read leaves an empty text.
  text_.resize(static_cast<size_t>(length) + 1);
  const int got = GetWindowTextW(editor_, reinterpret_cast<wchar_t*>(text_.data()), length + 1);
  text_.resize(static_cast<size_t>(std::max(got, 0)));
  // Paragraphs, not display lines: the editor's line breaks.
  lines_ = SplitEditorLines(text_);
  return static_cast<int>(lines_.size());
}

TextView RichCodeEditor::LineText(int line) {
  // A line out of range, including any line asked for before the first LineCount, gives an empty
  // view. The views point into text_ and are replaced by the next LineCount.
  return line >= 0 && line < static_cast<int>(lines_.size()) ? lines_[line] : TextView();
}

void RichCodeEditor::Focus() { SetFocus(editor_); }

void RichCodeEditor::SetSelection(int64_t start, int64_t end) {
  CHARRANGE range{static_cast<LONG>(start), static_cast<LONG>(end)};
  SendMessageW(editor_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void RichCodeEditor::ScrollLines(int lines) { SendMessageW(editor_, EM_LINESCROLL, 0, lines); }

int RichCodeEditor::FirstVisibleLine() {
  return static_cast<int>(SendMessageW(editor_, EM_GETFIRSTVISIBLELINE, 0, 0));
}

int64_t RichCodeEditor::CharIndexAtTopLeft() {
  POINTL corner{0, 0};
  // EM_CHARFROMPOS takes a POINTL here, so the result is the index of the character at the client
  // area's top-left corner.
  return SendMessageW(editor_, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner));
}

void SelectRichEditLine(HWND editor, int line) {
  // The editor does not wrap: its lines are its paragraphs.
  const LRESULT start = SendMessageW(editor, EM_LINEINDEX, line, 0);
  // EM_LINEINDEX gives -1 for a line past the last, and then nothing is selected.
  if (start < 0) return;
  const LRESULT length = SendMessageW(editor, EM_LINELENGTH, start, 0);
  CHARRANGE range{static_cast<LONG>(start), static_cast<LONG>(start + length)};
  SendMessageW(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  SendMessageW(editor, EM_SCROLLCARET, 0, 0);
}

}  // namespace tramsel
