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

// --- The files that wait ---

constexpr char16_t kCam[] = u"C:\\cam";

ListedFile Seen(const char16_t* name, uint64_t size = 10, uint64_t lastWrite = 1) {
  return ListedFile{name, size, lastWrite};
}

// The paths that wait, in order, taking each in turn.
std::vector<Text> Drain(LinkedFileQueue& queue) {
  std::vector<Text> paths;
  while (auto file = queue.Next()) {
    paths.push_back(file->path);
    queue.Done();
  }
  return paths;
}

LinkedFileQueue Watching(std::vector<ListedFile> listing = {}) {
  LinkedFileQueue queue;
  queue.Watch(kCam);
  queue.OnListing(listing);
  return queue;
}

TEST(LinkedFileQueue, EveryWayAFileArrivesAndNoneThatLeaves) {
  LinkedFileQueue queue = Watching({Seen(u"old.3b"), Seen(u"gone.3b")});
  // Written under a temporary name and renamed over part.3b.
  queue.OnChange(FolderChange::Added, u"part.tmp", Seen(u"part.tmp"));
  queue.OnChange(FolderChange::RenamedAway, u"part.tmp", std::nullopt);
  queue.OnChange(FolderChange::RenamedTo, u"part.3b", Seen(u"part.3b"));
  // Moved in, copied in (added, then modified twice).
  queue.OnChange(FolderChange::Added, u"sub\\moved.3B", Seen(u"sub\\moved.3B"));
  queue.OnChange(FolderChange::Added, u"copy.3b", Seen(u"copy.3b", 0));
  queue.OnChange(FolderChange::Modified, u"copy.3b", Seen(u"copy.3b", 5));
  queue.OnChange(FolderChange::Modified, u"COPY.3b", Seen(u"COPY.3b", 10));
  // Deleted, renamed away, renamed to another extension: nothing waits.
  queue.OnChange(FolderChange::Removed, u"gone.3b", std::nullopt);
  queue.OnChange(FolderChange::RenamedAway, u"old.3b", std::nullopt);
  queue.OnChange(FolderChange::RenamedTo, u"old.txt", Seen(u"old.txt"));
  // Noticed but already gone again.
  queue.OnChange(FolderChange::Added, u"brief.3b", std::nullopt);
  EXPECT_EQ(queue.waiting(), 3u);
  EXPECT_EQ(Drain(queue), (std::vector<Text>{u"C:\\cam\\part.3b", u"C:\\cam\\sub\\moved.3b", u"C:\\cam\\copy.3b"}));
}

TEST(LinkedFileQueue, OneEntryPerFileInTheOrderFilesArrived) {
  LinkedFileQueue queue = Watching();
  queue.OnChange(FolderChange::Added, u"a.3b", Seen(u"a.3b"));
  queue.OnChange(FolderChange::Added, u"b.3b", Seen(u"b.3b"));
  queue.OnChange(FolderChange::Modified, u"A.3b", Seen(u"A.3b", 20, 2));  // a later write keeps its place
  queue.OnChange(FolderChange::Added, u"c.3bak", Seen(u"c.3bak"));
  queue.OnChange(FolderChange::Added, u"c.3b", Seen(u"c.3b"));  // the same file is loaded for both
  queue.OnChange(FolderChange::Added, u"d.3b", Seen(u"d.3b"));
  EXPECT_EQ(queue.waiting(), 4u);
  // A removal takes away only a waiting file that arrived under that name.
  queue.OnChange(FolderChange::Removed, u"c.3bak", std::nullopt);
  queue.OnChange(FolderChange::Removed, u"d.3b", std::nullopt);
  std::vector<Text> arrived;
  while (auto file = queue.Next()) {
    arrived.push_back(file->path + u" " + file->arrived);
    queue.Done();
  }
  EXPECT_EQ(arrived, (std::vector<Text>{u"C:\\cam\\a.3b C:\\cam\\A.3b", u"C:\\cam\\b.3b C:\\cam\\b.3b",
                                       u"C:\\cam\\c.3b C:\\cam\\c.3b"}));
}

TEST(LinkedFileQueue, OneFileHandledAtATime) {
  LinkedFileQueue queue = Watching();
  queue.OnChange(FolderChange::Added, u"a.3b", Seen(u"a.3b"));
  queue.OnChange(FolderChange::Added, u"b.3b", Seen(u"b.3b"));
  ASSERT_EQ(queue.Next()->path, u"C:\\cam\\a.3b");
  EXPECT_FALSE(queue.Next());
  // Notices of the file being settled join it; the link became busy: it waits again, first.
  queue.OnChange(FolderChange::Modified, u"a.3b", Seen(u"a.3b", 30));
  EXPECT_EQ(queue.waiting(), 1u);
  queue.PutBack();
  ASSERT_EQ(queue.Next()->path, u"C:\\cam\\a.3b");
  // Loaded: a notice of the same write is known as such, a later write waits again.
  const LinkedFileState loaded{true, true, 30, 1};
  EXPECT_FALSE(queue.AlreadyLoaded(loaded));
  queue.Loaded(loaded);
  queue.OnChange(FolderChange::Modified, u"a.3b", Seen(u"a.3b", 30));
  queue.Done();
  EXPECT_EQ(queue.waiting(), 2u);
  ASSERT_EQ(queue.Next()->path, u"C:\\cam\\b.3b");
  queue.Done();
  ASSERT_EQ(queue.Next()->path, u"C:\\cam\\a.3b");
  EXPECT_TRUE(queue.AlreadyLoaded(loaded));
  EXPECT_FALSE(queue.AlreadyLoaded(LinkedFileState{true, true, 31, 1}));
  queue.Done();
  // The file a name without ".3b" stands for may be missing: each load reports it.
  queue.OnChange(FolderChange::Added, u"3b", Seen(u"3b"));
  ASSERT_EQ(queue.Next()->path, u"C:\\cam\\.3b");
  queue.Loaded(LinkedFileState{});
  queue.OnChange(FolderChange::Modified, u"3b", Seen(u"3b", 11));
  queue.Done();
  ASSERT_TRUE(queue.Next());
  EXPECT_FALSE(queue.AlreadyLoaded(LinkedFileState{}));
}

TEST(LinkedFileQueue, ChangesWhileNobodyWatchedAreFoundByTheListing) {
  LinkedFileQueue queue;
  queue.Watch(kCam);
  // The first listing of a folder sends nothing that was there before.
  queue.OnListing({Seen(u"same.3b"), Seen(u"grown.3b"), Seen(u"seen.3b"), Seen(u"note.txt")});
  EXPECT_EQ(queue.waiting(), 0u);
  queue.OnChange(FolderChange::Modified, u"seen.3b", Seen(u"seen.3b", 99, 7));
  EXPECT_EQ(Drain(queue).size(), 1u);
  // Stopped for a while, watched again: new and changed files wait in the
  // order of their last write; what a notice already showed does not.
  queue.OnOwnWrite(u"C:\\cam\\saved.3b");
  queue.Watch(u"c:\\CAM");
  queue.OnListing({Seen(u"same.3b"), Seen(u"grown.3b", 20, 9), Seen(u"seen.3b", 99, 7), Seen(u"new.3b", 5, 4),
                   Seen(u"saved.3b", 1, 8), Seen(u"new.txt", 5, 1)});
  EXPECT_EQ(Drain(queue), (std::vector<Text>{u"C:\\cam\\new.3b", u"C:\\cam\\grown.3b"}));
  // The program's own write counts once only.
  queue.OnListing({Seen(u"same.3b"), Seen(u"grown.3b", 20, 9), Seen(u"seen.3b", 99, 7), Seen(u"new.3b", 5, 4),
                   Seen(u"saved.3b", 2, 10)});
  EXPECT_EQ(Drain(queue), std::vector<Text>{u"C:\\cam\\saved.3b"});
  // Another folder: what was known of the last one is forgotten.
  queue.Watch(u"C:\\cam2");
  queue.OnListing({Seen(u"same.3b", 1, 1)});
  EXPECT_EQ(queue.waiting(), 0u);
}

TEST(LinkedFileQueue, TheProgramsOwnSaveTakesAWaitingFileAway) {
  LinkedFileQueue queue = Watching();
  queue.OnChange(FolderChange::Added, u"a.3b", Seen(u"a.3b"));
  queue.OnChange(FolderChange::Added, u"b.3b", Seen(u"b.3b"));
  queue.OnOwnWrite(u"C:\\CAM\\A.3b");
  EXPECT_EQ(Drain(queue), std::vector<Text>{u"C:\\cam\\b.3b"});
}

TEST(LinkedFileQueue, StatusText) {
  EXPECT_EQ(WaitingFilesText(8), u"联动文件夹:\r\n8个文件排队等待");
  EXPECT_EQ(WaitingFilesText(0), u"联动文件夹:\r\n没有文件排队");
}

}  // namespace
}  // namespace tramsel
