// The rules of the linked folder: which changed names count, the file loaded
// for one, and when a file that is being written may be loaded.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace tramsel {

// A name (relative to the linked folder, possibly with subfolders) counts
// when the text after its last "." begins with "3b" or "3B"; a name without
// a "." is all extension.
bool IsLinkedFileName(TextView name);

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

}  // namespace tramsel
