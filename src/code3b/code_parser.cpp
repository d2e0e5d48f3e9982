/*
 * Reads the editor's lines from the first start line, turns each into a normal form with
 * NormalizeLine, then into a ParsedLine with SplitLine, and hands each accepted line to a callback
 * with its editor line counted from 1. ParseCodeDocument only empties its outputs and collects
 * what ParseCodeLines hands over. One `normal` buffer serves every line. The first faulty line
 * shows its own message, then the line message, and is selected; a "DD" line ends the loop.
 */
#include "code3b/code_parser.h"

#include <utility>

namespace tramsel {

namespace {

constexpr size_t npos = TextView::npos;

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Spaces are skipped without copying: most lines above the start line are
// long comment banners.
bool IsStartLine(TextView line) {
  // Only the first letter is upper-cased: "  n 12" starts the program ('1' is not '0'), "N0" and
  // "N 0" do not, and a lone "N" does.
  const size_t first = line.find_first_not_of(u' ');
  if (first == npos) return false;
  const char16_t c = Upper(line[first]);
  if (c == u'B' || c == u'D') return true;
  if (c != u'N') return false;
  const size_t second = line.find_first_not_of(u' ', first + 1);
  return second == npos || line[second] != u'0';
}

// An empty value passes, so a segment left empty by a missing separator is not rejected here.
bool AllDigits(TextView value) {
  for (char16_t c : value) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

std::optional<MoveAxis> AxisOf(TextView text) {
  for (MoveAxis axis : {MoveAxis::X, MoveAxis::Y, MoveAxis::U, MoveAxis::V}) {
    if (text == AxisName(axis)) return axis;
  }
  return std::nullopt;
}

std::optional<MoveWord> WordOf(TextView text) {
  for (int i = 0; i < kMoveWordCount; ++i) {
    if (text == WordName(static_cast<MoveWord>(i))) return static_cast<MoveWord>(i);
  }
  return std::nullopt;
}

// `line` is the 0-based editor index; it is widened before the +1 so the last int line cannot
// overflow. Returns false so callers can return its result directly.
bool LineError(CodeEditor& editor, int line, OperatorUi& ui) {
  ui.ShowMessage(u"代码在" + DecimalText(static_cast<long long>(line) + 1) + u"行解析出错, 请检查哦.");
  SelectEditorLine(editor, line);
  return false;
}

}  // namespace

bool NormalizeLine(TextView line, int jumpCodeProcessType, OperatorUi& ui, Text& normal) {
  // One pass: spaces go, letters are upper-cased, and the line ends at its
  // first ";" (a comment) or "/" (a "/J" jump mark or any other tail), so a
  // comment is never copied. A label or line number ends at the first ":"
  // before that.
  normal.resize(line.size());
  // `size` counts the kept characters and grows at most once per source character, so writes stay
  // inside the buffer sized to the line.
  size_t size = 0;
  size_t colon = npos;
  bool jump = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char16_t c = Upper(line[i]);
    if (c == u' ') continue;
    if (c == u';') break;
    if (c == u'/') {
      const size_t next = line.find_first_not_of(u' ', i + 1);
      // Spaces between "/" and "J" are allowed: "B1B2B3GXL1 / j" is a jump line.
      jump = next != npos && Upper(line[next]) == u'J';
      break;
    }
    // The colon's position is kept in `normal`'s counting, after spaces are dropped, and only the
    // first ":" counts.
    if (c == u':' && colon == npos) colon = size;
    normal[size++] = c;
  }
  normal.resize(size);
  // The B and D searches start after the label, so "N10:B5B0B5GXL1" gives begin 4 and a "B" or "D"
  // inside the label is not taken.
  const size_t begin = colon == npos ? 0 : colon + 1;

  // B is tried before D, so a line holding both is a move; everything before the B, label
  // included, is dropped.
  if (size_t at = normal.find(u'B', begin); at != npos) {
    normal.erase(0, at);
    if (jump && jumpCodeProcessType == 1) normal += u'J';
    return true;
  }
  if (size_t at = normal.find(u'D', begin); at != npos) {
    // Spaces are gone by now, so "D D" is an end line too.
    normal = at + 1 < size && normal[at + 1] == u'D' ? u"DD" : u"D";
    return true;
  }
  // A line empty after its label, such as "N5:" or a comment-only line, gives an empty form that
  // the caller skips.
  const bool blank = begin == size;
  normal.clear();
  if (blank) return true;
  ui.ShowMessage(u"代码格式有误,应该以“B”或“D”作为起始指令");
  return false;
}

std::optional<ParsedLine> SplitLine(TextView normal, OperatorUi& ui) {
  if (normal == u"DD") return ParsedLine::End();
  if (normal == u"D") return ParsedLine::Stop();

  TextView rest = normal;
  // The "J" appended by NormalizeLine, or any "J" left in the text, marks a jump and cuts
  // everything after it.
  const size_t jumpAt = rest.find(u'J');
  const bool jump = jumpAt != npos;
  if (jump) rest = rest.substr(0, jumpAt);
  // A move text begins with its first "B"; a text without one is taken whole.
  if (size_t at = rest.find(u'B'); at != npos) rest.remove_prefix(at + 1);
  // The part before the next separator; nothing, with the text left whole,
  // when there is none.
  auto cut = [&rest](char16_t separator) {
    const size_t at = rest.find(separator);
    if (at == npos) return TextView();
    TextView part = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    return part;
  };
  // For "B5000B0B5000GXL1": x "5000", y "0", j "5000", axis "X", word "L1". Without the "G", j is
  // empty and the axis is the first digit, so the G check fails.
  const TextView x = cut(u'B');
  const TextView y = cut(u'B');
  const TextView j = cut(u'G');
  const TextView axisText = rest.substr(0, rest.empty() ? 0 : 1);
  const TextView wordText = rest.substr(axisText.size());

  const char16_t* fault = nullptr;
  std::optional<MoveAxis> axis;
  std::optional<MoveWord> word;
  // The checks stop at the first bad segment, so one message is shown per line.
  if (!AllDigits(x)) {
    fault = u"无法识别的X段值";
  } else if (!AllDigits(y)) {
    fault = u"无法识别的Y段值";
  } else if (!AllDigits(j)) {
    fault = u"无法识别的J段值";
  } else if (!(axis = AxisOf(axisText))) {
    fault = u"无法识别的G段值";
  } else if (!(word = WordOf(wordText))) {
    fault = u"无法识别的Z段值";
  }
  if (fault) {
    ui.ShowMessage(fault);
    return std::nullopt;
  }
  return ParsedLine::Move(x, y, j, *axis, *word, jump);
}

bool ParseCodeDocument(CodeEditor& editor, const AppSettings& settings, OperatorUi& ui,
                       std::vector<ParsedLine>& parsed, CodeImage& image, std::vector<int>* lineNumbers) {
  parsed.clear();
  image.clear();
  if (lineNumbers) lineNumbers->clear();
  // On failure `parsed` keeps what this callback took before the fault.
  return ParseCodeLines(editor, settings, ui, [&](ParsedLine&& line, int editorLine) {
    parsed.push_back(std::move(line));
    if (lineNumbers) lineNumbers->push_back(editorLine);
  });
}

bool ParseCodeLines(CodeEditor& editor, const AppSettings& settings, OperatorUi& ui,
                    const std::function<void(ParsedLine&& line, int editorLine)>& take) {
  const int count = editor.LineCount();
  int start = 0;
  while (start < count && !IsStartLine(editor.ReadEditorLine(start))) ++start;
  if (start == count) {
    ui.ShowMessage(u"格式不符,找不到起始行.");
    return false;
  }

  Text normal;
  // A normal form is at most one character longer than its line (the appended "J"), so for lines
  // within kEditorLineLimit the buffer does not grow in the loop.
  normal.reserve(kEditorLineLimit + 1);
  for (int i = start; i < count; ++i) {
    if (!NormalizeLine(editor.ReadEditorLine(i), settings.jumpCodeProcessType, ui, normal)) {
      return LineError(editor, i, ui);
    }
    if (normal.empty()) continue;
    std::optional<ParsedLine> line = SplitLine(normal, ui);
    if (!line) return LineError(editor, i, ui);
    // The kind is read before the line is moved into `take`.
    const bool end = line->kind() == LineKind::End;
    take(std::move(*line), i + 1);
    if (end) break;  // what follows the end is not read
  }
  return true;
}

}  // namespace tramsel
