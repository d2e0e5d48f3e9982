// The rules of the linked folder: which changed names count, the file loaded
// for one, when a file that is being written may be loaded, and the files
// that wait their turn.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "common/text.h"

namespace tramsel {

// A name (relative to the linked folder, possibly with subfolders) counts
// when the text after its last "." begins with "3b" or "3B"; a name without
// a "." is all extension.
bool IsLinkedFileName(TextView name);

// The folder, a backslash unless it ends with one, and the name.
Text InFolder(TextView folder, TextView name);

// The linked folder, a backslash unless it ends with one, the name up to its
// last "." (nothing when it has none), and ".3b".
Text LinkedFilePath(TextView monitorDir, TextView name);

// What the watcher sees of a file between a change and its load.
struct LinkedFileState {
  bool exists = false;
  bool closed = false;  // no writer holds it open: it opens with read sharing only
  uint64_t size = 0;
  uint64_t lastWrite = 0;
  bool operator==(const LinkedFileState&) const = default;
};

// A CAM program may write its file in several steps; a partial program still
// parses. The file is loaded once its writer has closed it and its size and
// time have not changed for kStableMs, or after kLimitMs whatever its state.
// A file that is not there is loaded at once, so that the load reports it.
class SettledWrite {
 public:
  static constexpr int64_t kStableMs = 500;
  static constexpr int64_t kLimitMs = 30000;

  // Each look at the file, with the time it was taken; true when it may be loaded.
  bool Ready(int64_t nowMs, const LinkedFileState& state);

 private:
  bool started_ = false;
  int64_t firstMs_ = 0;
  int64_t unchangedSinceMs_ = 0;
  LinkedFileState last_;
};

// What a change record of the folder says of a name.
enum class FolderChange { Added, Removed, Modified, RenamedAway, RenamedTo };

// A file of the folder as a listing (or a look just after a change) sees it;
// the name is relative to the folder.
struct ListedFile {
  Text name;
  uint64_t size = 0;
  uint64_t lastWrite = 0;
};

// A file that waits to be handled: the file loaded for it, and the file whose
// arrival put it here (the same one unless the name's extension was not
// exactly ".3b").
struct WaitingFile {
  Text path;
  Text arrived;
};

// The files of the linked folder that wait their turn, in the order they
// arrived, one entry per file loaded (a later write of a waiting file keeps
// its place: what is loaded is the file as it is then); and what is known of
// the folder, so that the changes made while nobody watched it are found.
// Files are one file whatever the case of their letters a to z, as on Windows.
class LinkedFileQueue {
 public:
  // The folder watched from now on. Another folder than before forgets what
  // was known of the last one; files already waiting keep waiting.
  void Watch(const Text& folder);

  // A record of a change. `seen` is the file just after it, nothing when it
  // was gone by then. An added, renamed-to or modified file that is there
  // waits; a removed or renamed-away one is not loaded even if it waited.
  void OnChange(FolderChange change, const Text& name, const std::optional<ListedFile>& seen);

  // The folder's matching files, listed when the folder was opened or after a
  // change notice overflowed. Each file that is new or changed (size or last
  // write) since the folder was last known waits, in the order of its last
  // write; the first listing of a folder only makes it known.
  void OnListing(const std::vector<ListedFile>& listing);

  // The program itself wrote this file (a save, with the watch stopped): that
  // write is never taken for an arrival.
  void OnOwnWrite(const Text& path);

  size_t waiting() const { return waiting_.size(); }

  // Handling, one file at a time: Next takes the first waiting file. Until it
  // is loaded, further notices of it join it rather than wait again.
  std::optional<WaitingFile> Next();
  // The file taken could not be handled yet: it waits again, first.
  void PutBack();
  // Its settled state is the one loaded last for that file: a further notice
  // of a write already loaded. (A file that is not there is loaded each time,
  // so that each load reports it.)
  bool AlreadyLoaded(const LinkedFileState& state) const;
  // Loaded with this state; from now on a notice of it waits again.
  void Loaded(const LinkedFileState& state);
  // Its handling has ended, whichever way.
  void Done() { current_.reset(); }

 private:
  struct Known {
    uint64_t size, lastWrite;
  };
  void Arrive(const Text& name);
  void Forget(const Text& name);

  Text folder_;
  bool folderKnown_ = false;
  std::map<Text, Known> known_;  // by the name in capitals
  std::set<Text> ownWrites_;     // paths in capitals
  std::vector<WaitingFile> waiting_;
  std::optional<WaitingFile> current_;
  bool currentLoaded_ = false;
  std::map<Text, LinkedFileState> loaded_;  // by the path in capitals
};

// The status line while files wait, and once the last has been taken.
Text WaitingFilesText(size_t count);

}  // namespace tramsel
