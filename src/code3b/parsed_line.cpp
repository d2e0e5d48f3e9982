/*
 * Names the move axes and words as they are written, and builds move lines from narrow or UTF-16
 * digit text through one template, so both overloads store the same bytes.
 */
#include "code3b/parsed_line.h"

namespace tramsel {

std::u16string_view AxisName(MoveAxis axis) {
  static constexpr std::u16string_view kNames[] = {u"X", u"Y", u"U", u"V"};
  // The table is indexed by the enumerator's value, so it follows the enum's order: X, Y, U, V.
  return kNames[static_cast<int>(axis)];
}

std::u16string_view WordName(MoveWord word) {
  static constexpr std::u16string_view kNames[kMoveWordCount] = {
      u"L1", u"L2", u"L3", u"L4", u"SR1", u"SR2", u"SR3", u"SR4", u"NR1", u"NR2", u"NR3", u"NR4"};
  return kNames[static_cast<int>(word)];
}

template <typename Char>
ParsedLine ParsedLine::MakeMove(std::basic_string_view<Char> x, std::basic_string_view<Char> y,
                                std::basic_string_view<Char> j, MoveAxis axis, MoveWord word,
                                bool jump) {
  ParsedLine line(LineKind::Move);
  // One resize covers all three fields. For example, x "12", y "034" and j "" give digits_
  // "12034", xEnd_ 2 and yEnd_ 5.
  line.digits_.resize(x.size() + y.size() + j.size());
  char* out = line.digits_.data();
  for (std::basic_string_view<Char> part : {x, y, j}) {
    // Each UTF-16 digit fits in one char, since the fields hold only '0' to '9'.
    for (Char c : part) *out++ = static_cast<char>(c);
  }
  line.xEnd_ = x.size();
  line.yEnd_ = x.size() + y.size();
  line.axis_ = axis;
  line.word_ = word;
  line.jump_ = jump;
  return line;
}

ParsedLine ParsedLine::Move(std::string_view x, std::string_view y, std::string_view j,
                            MoveAxis axis, MoveWord word, bool jump) {
  return MakeMove(x, y, j, axis, word, jump);
}

ParsedLine ParsedLine::Move(std::u16string_view x, std::u16string_view y, std::u16string_view j,
                            MoveAxis axis, MoveWord word, bool jump) {
  return MakeMove(x, y, j, axis, word, jump);
}

}  // namespace tramsel
