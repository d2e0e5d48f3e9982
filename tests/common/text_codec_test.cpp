#include "common/text_codec.h"

#include <gtest/gtest.h>

namespace tramsel {
namespace {

TEST(IconvCodec, ConvertsGbkBothWays) {
  auto gbk = MakeIconvCodec("GBK");
  ASSERT_TRUE(gbk);
  const std::string bytes = "\xb1\xea\xd7\xbc";  // 标准
  EXPECT_EQ(gbk->Decode(bytes), u"标准");
  EXPECT_EQ(gbk->Encode(u"标准"), bytes);
}

TEST(IconvCodec, ReplacesBadInputAsWindowsCodePage936Does) {
  auto gbk = MakeIconvCodec("CP936");
  struct Case {
    const char* bytes;
    const char16_t* text;
  } cases[] = {
      {"A\x81", u"A?"},           // a lone lead byte at the end
      {"\x81\x7f" "B", u"?B"},    // an undefined pair is one character
      {"\x81\x30" "B", u"?B"},
      {"\xff" "C", u"?C"},
      {"\x80", u"\u20AC"},
  };
  for (const Case& c : cases) EXPECT_EQ(gbk->Decode(c.bytes), c.text) << c.bytes;
  // One '?' per UTF-16 unit of a character the code page cannot hold.
  EXPECT_EQ(gbk->Encode(u"a\U0001F600b"), "a??b");
}

// ASCII bytes are widened eight at a time, in runs of up to 4096: runs of
// every length around those sizes, ended by a character of two bytes.
TEST(IconvCodec, WidensAsciiRunsOfAnyLength) {
  auto gbk = MakeIconvCodec("GBK");
  for (size_t length : {0, 1, 7, 8, 9, 15, 4095, 4096, 4097, 8191, 8200}) {
    std::string bytes;
    Text text;
    for (size_t i = 0; i < length; ++i) {
      bytes += static_cast<char>(' ' + i % 90);
      text += static_cast<char16_t>(' ' + i % 90);
    }
    EXPECT_TRUE(gbk->Decode(bytes + "\xb1\xea" + bytes) == text + u"标" + text) << length;
  }
}

TEST(DecodableLength, EndsAfterTheLastLineBreak) {
  struct Case {
    std::string_view bytes;
    size_t length;
  } cases[] = {
      {"", 0}, {"B 1", 0}, {"\n", 1}, {"B\r\nD", 3}, {"B\rD", 2}, {"B\nD\x81\n", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodableLength(c.bytes), c.length) << c.bytes;
}

TEST(IconvCodec, UnknownCharsetGivesNoCodec) { EXPECT_FALSE(MakeIconvCodec("NO-SUCH-CHARSET")); }

TEST(UpToFirstZero, DropsEverythingFromTheZeroByte) {
  EXPECT_EQ(UpToFirstZero(std::string_view("ab\0cd", 5)), "ab");
  EXPECT_EQ(UpToFirstZero("abc"), "abc");
}

}  // namespace
}  // namespace tramsel
