/*
 * Decides which changed names in a watched folder lead to a load, when a file still being written
 * may be loaded, and which files wait their turn. Change records reach the queue through OnChange
 * and full listings through OnListing; both feed Arrive, which merges arrivals by the path that
 * will be loaded. The caller takes one file at a time with Next and ends it with PutBack, Loaded
 * or Done. Names and paths are always compared in their ASCII-uppercased form.
 */
#include "app/linked_folder.h"

#include <algorithm>

namespace tramsel {

namespace {

// The base name and the extension, split at the last ".".
std::pair<TextView, TextView> SplitAtLastDot(TextView name) {
  // rfind finds the last dot, so "a.b.3bk" splits into "a.b" and "3bk"; a name with no dot gives
  // an empty base.
  const size_t dot = name.rfind(u'.');
  if (dot == TextView::npos) return {TextView(), name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The file a name of the folder stands for, as the queue compares files.
Text FileKey(TextView path) { return UpperAscii(path); }

}  // namespace

Text InFolder(TextView folder, TextView name) {
  Text path(folder);
  if (path.empty() || path.back() != u'\\') path += u'\\';
  path += name;
  return path;
}

bool IsLinkedFileName(TextView name) {
  const TextView extension = SplitAtLastDot(name).second;
  // Only the first two characters are tested, so "3bk" and "3B1" match while "3" does not.
  return extension.size() >= 2 && extension[0] == u'3' && (extension[1] == u'b' || extension[1] == u'B');
}

Text LinkedFilePath(TextView monitorDir, TextView name) {
  // The extension is replaced, not appended to: "sub\prog.3bk" in the folder "C:\cam" gives
  // "C:\cam\sub\prog.3b".
  return InFolder(monitorDir, SplitAtLastDot(name).first) + u".3b";
}

bool SettledWrite::Ready(int64_t nowMs, const LinkedFileState& state) {
  // The first look starts both clocks; any later change of existence, closure, size or time
  // restarts only the stability clock.
  if (!started_ || state != last_) {
    if (!started_) firstMs_ = nowMs;
    started_ = true;
    unchangedSinceMs_ = nowMs;
    last_ = state;
  }
  // The limit counts from the first look, not from the last change. A closed file seen at 0, 300
  // and 600 ms is ready at 600; had its size changed at 300, it would be ready from 800.
  if (!state.exists || nowMs - firstMs_ >= kLimitMs) return true;
  return state.closed && nowMs - unchangedSinceMs_ >= kStableMs;
}

void LinkedFileQueue::Watch(const Text& folder) {
  // A known folder named again, whatever its case, keeps what is known of it; any other folder is
  // known again only after its next listing.
  if (folderKnown_ && FileKey(folder) == FileKey(folder_)) return;
  folder_ = folder;
  folderKnown_ = false;
  known_.clear();
}

void LinkedFileQueue::OnChange(FolderChange change, const Text& name, const std::optional<ListedFile>& seen) {
  if (!IsLinkedFileName(name)) return;
  const Text key = FileKey(name);
  switch (change) {
    case FolderChange::Removed:
    case FolderChange::RenamedAway:
      known_.erase(key);
      Forget(name);
      return;
    case FolderChange::Added:
    case FolderChange::Modified:
    case FolderChange::RenamedTo:
      // A file gone by the time it was looked at is dropped from what is known and does not wait.
      if (!seen) {
        known_.erase(key);
        return;
      }
      known_[key] = Known{seen->size, seen->lastWrite};
      Arrive(name);
      return;
  }
}

void LinkedFileQueue::OnListing(const std::vector<ListedFile>& listing) {
  std::vector<const ListedFile*> changed;
  std::map<Text, Known> now;
  for (const ListedFile& file : listing) {
    if (!IsLinkedFileName(file.name)) continue;
    const Text key = FileKey(file.name);
    now[key] = Known{file.size, file.lastWrite};
    // Before the first listing, and for files whose loaded path the program wrote itself, sizes
    // are recorded but nothing waits.
    if (!folderKnown_ || ownWrites_.count(FileKey(LinkedFilePath(folder_, file.name)))) continue;
    auto before = known_.find(key);
    if (before == known_.end() || before->second.size != file.size || before->second.lastWrite != file.lastWrite) {
      changed.push_back(&file);
    }
  }
  std::stable_sort(changed.begin(), changed.end(), [](const ListedFile* a, const ListedFile* b) {
    return a->lastWrite != b->lastWrite ? a->lastWrite < b->lastWrite : a->name < b->name;
  });
  for (const ListedFile* file : changed) Arrive(file->name);
  known_ = std::move(now);
  folderKnown_ = true;
  ownWrites_.clear();
}

void LinkedFileQueue::OnOwnWrite(const Text& path) {
  const Text key = FileKey(path);
  ownWrites_.insert(key);
  std::erase_if(waiting_, [&](const WaitingFile& file) { return FileKey(file.path) == key; });
}

void LinkedFileQueue::Arrive(const Text& name) {
  const Text path = LinkedFilePath(folder_, name);
  const Text key = FileKey(path);
  const Text arrived = InFolder(folder_, name);
  // Until the file taken by Next is loaded, a new arrival of it only records which name arrived;
  // after Loaded it waits again as a new entry.
  if (current_ && !currentLoaded_ && FileKey(current_->path) == key) {
    current_->arrived = arrived;
    return;
  }
  // Names that differ only after "3b", such as "a.3b" and "a.3bk", share one entry, which keeps
  // its place and takes the latest name.
  for (WaitingFile& file : waiting_) {
    if (FileKey(file.path) == key) {
      file.arrived = arrived;
      return;
    }
  }
  waiting_.push_back(WaitingFile{path, arrived});
}

void LinkedFileQueue::Forget(const Text& name) {
  // Entries are matched by their latest arriving name, so an entry since taken over by another
  // name of the same path stays.
  const Text arrived = FileKey(InFolder(folder_, name));
  std::erase_if(waiting_, [&](const WaitingFile& file) { return FileKey(file.arrived) == arrived; });
}

std::optional<WaitingFile> LinkedFileQueue::Next() {
  if (current_ || waiting_.empty()) return std::nullopt;
  current_ = waiting_.front();
  waiting_.erase(waiting_.begin());
  currentLoaded_ = false;
  return current_;
}

void LinkedFileQueue::PutBack() {
  if (!current_) return;
  const Text key = FileKey(current_->path);
  std::erase_if(waiting_, [&](const WaitingFile& file) { return FileKey(file.path) == key; });
  // An entry of the same path queued after the load is dropped, so the file waits once, at the
  // front.
  waiting_.insert(waiting_.begin(), *current_);
  current_.reset();
}

bool LinkedFileQueue::AlreadyLoaded(const LinkedFileState& state) const {
  // A missing file never counts as already loaded, so each load of it reports it.
  if (!current_ || !state.exists) return false;
  auto loaded = loaded_.find(FileKey(current_->path));
  return loaded != loaded_.end() && loaded->second == state;
}

void LinkedFileQueue::Loaded(const LinkedFileState& state) {
  if (!current_) return;
  loaded_[FileKey(current_->path)] = state;
  currentLoaded_ = true;
}

Text WaitingFilesText(size_t count) {
  if (count == 0) return u"联动文件夹:\r\n没有文件排队";
  return u"联动文件夹:\r\n" + DecimalText(static_cast<long long>(count)) + u"个文件排队等待";
}

}  // namespace tramsel
