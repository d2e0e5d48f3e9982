#include "code3b/memory_code_editor.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tramsel {

namespace {

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Whether any of the four characters at `chars` is below 0x0E, as the line
// breaks are: a lane's borrow sets its top bit only when it is below, and a
// lane with its own top bit set is masked out.
bool MayHoldLineBreak(const char16_t* chars) {
  uint64_t four;
  std::memcpy(&four, chars, sizeof four);
  return ((four - 0x000E000E000E000Eu) & ~four & 0x8000800080008000u) != 0;
}

}  // namespace

MemoryCodeEditor::MemoryCodeEditor(Text text) : text_(std::move(text)) {
  // One pass, four characters at a time between the breaks; the index takes
  // one word per line and grows as a vector does.
  lineStarts_.reserve(text_.size() / 32 + 1);
  lineStarts_.push_back(0);
  const size_t size = text_.size();
  const char16_t* chars = text_.data();
  for (size_t i = 0; i < size; ++i) {
    while (i + 4 <= size && !MayHoldLineBreak(chars + i)) i += 4;
    if (i == size) break;
    if (chars[i] > u'\r' || !IsBreak(chars[i])) continue;
    if (chars[i] == u'\r' && i + 1 < size && chars[i + 1] == u'\n') ++i;
    lineStarts_.push_back(i + 1);
  }
}

int MemoryCodeEditor::LineCount() {
  return static_cast<int>(std::min<size_t>(lineStarts_.size(), INT_MAX));
}

TextView MemoryCodeEditor::LineText(int line) {
  if (line < 0 || static_cast<size_t>(line) >= lineStarts_.size()) return {};
  // The line ends where the next one starts, less its line break.
  const size_t start = lineStarts_[line];
  size_t end = static_cast<size_t>(line) + 1 < lineStarts_.size() ? lineStarts_[line + 1] : text_.size();
  if (end > start && text_[end - 1] == u'\n') --end;
  if (end > start && text_[end - 1] == u'\r') --end;
  return TextView(text_).substr(start, std::min(end - start, kEditorLineLimit));
}

void MemoryCodeEditor::SetSelection(int64_t start, int64_t end) {
  selectionStart_ = start;
  selectionEnd_ = end;
}

void MemoryCodeEditor::ScrollLines(int lines) {
  const long long target = static_cast<long long>(firstVisible_) + lines;
  firstVisible_ = static_cast<int>(std::clamp<long long>(target, 0, LineCount() - 1));
}

int64_t MemoryCodeEditor::CharIndexAtTopLeft() {
  // The editor counts a CR LF pair as one character.
  const size_t offset = lineStarts_[firstVisible_];
  int64_t pairs = 0;
  for (size_t i = 1; i < offset; ++i) {
    if (text_[i - 1] == u'\r' && text_[i] == u'\n') ++pairs;
  }
  return static_cast<int64_t>(offset) - pairs;
}

}  // namespace tramsel
