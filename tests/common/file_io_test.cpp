#include "common/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tramsel {
namespace {

class ReadTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tramsel-file-io-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  Text Write(const std::string& bytes) {
    const Text path = FromUtf8(folder_ + "/file.3b");
    EXPECT_TRUE(ReplaceFileContents(path, bytes));
    return path;
  }

  std::string folder_;
};

// Files are read and decoded a piece (1 MiB) at a time: whatever lies across
// a piece's end, the text is that of the whole file decoded at once.
TEST_F(ReadTextFileTest, GivesTheTextOfTheWholeFileDecodedAtOnce) {
  constexpr size_t kPiece = 1 << 20;
  // "B 1 B 2 B 3 GX L1 ;标准" and a line break: 24 bytes.
  const std::string line = "B 1 B 2 B 3 GX L1 ;\xb1\xea\xd7\xbc\r\n";
  auto lines = [&](size_t bytes) {
    std::string out;
    while (out.size() + line.size() <= bytes) out += line;
    return out + std::string(bytes - out.size(), 'x');
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"lines over three pieces", lines(3 * kPiece + 5)},
      {"a double-byte character across a piece's end", lines(kPiece - 1) + "\xb1\xea\r\n" + lines(kPiece)},
      {"a line break across a piece's end", lines(kPiece - 1) + "\r\n" + lines(100)},
      // A first byte takes the line break after it into its character.
      {"a first byte before each line break", [&] {
         std::string s;
         while (s.size() < 2 * kPiece + 10) s += "B 1 \x81\n";
         return s;
       }()},
      {"no line break at all", std::string(2 * kPiece + 3, 'B') + "\xb1\xea"},
      {"carriage returns only", [&] {
         std::string s;
         while (s.size() < kPiece + 50) s += "D\xd7\xbc\r";
         return s;
       }()},
      {"a zero byte in the first piece", "B 1\r\n" + std::string(1, '\0') + lines(kPiece)},
      {"a zero byte in a later piece", lines(kPiece + 7) + std::string(1, '\0') + lines(kPiece)},
  };
  auto gbk = MakeIconvCodec("CP936");
  ASSERT_TRUE(gbk);
  for (const Case& c : cases) {
    const Text path = Write(c.bytes);
    const std::optional<Text> text = ReadTextFile(path, *gbk);
    ASSERT_TRUE(text) << c.name;
    EXPECT_TRUE(*text == gbk->Decode(UpToFirstZero(c.bytes))) << c.name;
  }

  auto utf8 = MakeIconvCodec("UTF-8");
  std::string bytes;
  while (bytes.size() < 2 * kPiece) bytes += "\xe6\xa0\x87\xe5\x87\x86\n";  // 标准
  EXPECT_TRUE(ReadTextFile(Write(bytes), *utf8) == utf8->Decode(bytes));
}

TEST_F(ReadTextFileTest, NothingForAFileThatCannotBeRead) {
  auto gbk = MakeIconvCodec("CP936");
  EXPECT_FALSE(ReadTextFile(FromUtf8(folder_ + "/missing.3b"), *gbk));
  EXPECT_FALSE(ReadTextFile(FromUtf8(folder_), *gbk));
  EXPECT_FALSE(ReadWholeFile(FromUtf8(folder_)));
}

}  // namespace
}  // namespace tramsel
