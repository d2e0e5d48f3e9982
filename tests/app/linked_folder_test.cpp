#include "app/linked_folder.h"

#include <gtest/gtest.h>

namespace tramsel {
namespace {

TEST(LinkedFolder, NamesThatCountAndTheFileLoadedForThem) {
  struct Case {
    const char16_t* name;
    bool counts;
    const char16_t* path;  // in the folder C:\cam
  } cases[] = {
      {u"part.3b", true, u"C:\\cam\\part.3b"},
      {u"sub\\part.3B", true, u"C:\\cam\\sub\\part.3b"},
      {u"x.3bak", true, u"C:\\cam\\x.3b"},
      {u"a.b.3b", true, u"C:\\cam\\a.b.3b"},
      {u"3b", true, u"C:\\cam\\.3b"},  // no "." at all: the whole name is the extension
      {u"x.3", false, nullptr},
      {u"x.b3", false, nullptr},
      {u"x.3c", false, nullptr},
      {u"part.txt", false, nullptr},
      {u"x.", false, nullptr},
      {u"3b.txt", false, nullptr},
      {u"", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    EXPECT_EQ(IsLinkedFileName(c.name), c.counts);
    if (c.path) {
      EXPECT_EQ(LinkedFilePath(u"C:\\cam", c.name), c.path);
    }
  }
  // A drive root already ends with its backslash.
  EXPECT_EQ(LinkedFilePath(u"D:\\", u"part.3b"), u"D:\\part.3b");
  EXPECT_EQ(LinkedFilePath(u"D:\\cam\\", u"sub\\part.3B"), u"D:\\cam\\sub\\part.3b");
}

LinkedFileState File(bool closed, uint64_t size, uint64_t lastWrite = 1) {
  return LinkedFileState{true, closed, size, lastWrite};
}

TEST(SettledWrite, CompleteFileIsReadyAfterTheUsualPause) {
  SettledWrite settle;
  EXPECT_FALSE(settle.Ready(0, File(true, 100)));
  EXPECT_FALSE(settle.Ready(499, File(true, 100)));
  EXPECT_TRUE(settle.Ready(500, File(true, 100)));
}

TEST(SettledWrite, WaitsForTheWriterToCloseAndTheSizeToRest) {
  SettledWrite settle;
  EXPECT_FALSE(settle.Ready(0, File(false, 10)));
  EXPECT_FALSE(settle.Ready(500, File(false, 10)));   // unchanged, but still open
  EXPECT_FALSE(settle.Ready(900, File(false, 20)));   // the second chunk
  EXPECT_FALSE(settle.Ready(1500, File(true, 30)));   // closed just now
  EXPECT_FALSE(settle.Ready(1999, File(true, 30)));
  EXPECT_TRUE(settle.Ready(2000, File(true, 30)));
  // A writer that closes between its chunks: the time of a write counts too.
  SettledWrite rewrites;
  EXPECT_FALSE(rewrites.Ready(0, File(true, 30, 1)));
  EXPECT_FALSE(rewrites.Ready(400, File(true, 30, 2)));
  EXPECT_FALSE(rewrites.Ready(899, File(true, 30, 2)));
  EXPECT_TRUE(rewrites.Ready(900, File(true, 30, 2)));
}

TEST(SettledWrite, GivesUpWaitingAfterTheLimitAndDoesNotWaitForAMissingFile) {
  SettledWrite settle;
  int64_t now = 1000;
  EXPECT_FALSE(settle.Ready(now, File(false, 0)));
  for (uint64_t size = 1; now + 100 < 1000 + SettledWrite::kLimitMs; ++size) {
    now += 100;
    EXPECT_FALSE(settle.Ready(now, File(false, size)));
  }
  EXPECT_TRUE(settle.Ready(1000 + SettledWrite::kLimitMs, File(false, 999999)));

  SettledWrite missing;
  EXPECT_TRUE(missing.Ready(0, LinkedFileState{}));
}

}  // namespace
}  // namespace tramsel
