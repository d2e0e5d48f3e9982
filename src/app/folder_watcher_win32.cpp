#include "app/folder_watcher_win32.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/wide_text_win32.h"

namespace tramsel {

namespace {

// What the thread found.
struct News {
  enum class Kind { Change, Listing, Settled, Gone, OpenFailed };
  explicit News(Kind kind) : kind(kind) {}
  Kind kind;
  FolderChange change = FolderChange::Modified;
  Text name;                        // Change
  std::optional<ListedFile> seen;   // Change
  std::vector<ListedFile> listing;  // Listing
  Text path;                        // Settled, Gone
  LinkedFileState state;            // Settled
};

// A slim lock holds no kernel object (a contended std::mutex makes an event
// that lasts as long as it does), so a watch's handles are the same whether
// its two threads ever met on its lock or not.
class SlimLock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

}  // namespace

// What the user-interface thread and one watch's thread share. The thread
// holds its own share, so a thread that outlives its stop finds it intact.
struct FolderWatcher::Watch {
  Watch(uint64_t id, HWND window, const Text& folder) : id(id), window(window), folder(folder) {}
  ~Watch() {
    CloseHandle(stop);
    CloseHandle(wake);
  }

  // From the thread: kept until taken, with one message to say so.
  void Tell(std::vector<News> items) {
    std::lock_guard held(lock);
    for (News& item : items) news.push_back(std::move(item));
    if (!posted) posted = PostMessageW(window, kNewsMessage, static_cast<WPARAM>(id), 0);
  }
  std::vector<News> TakeNews() {
    std::lock_guard held(lock);
    posted = false;
    return std::exchange(news, {});
  }
  // To the thread: the file to settle next.
  void Settle(const WaitingFile& file) {
    {
      std::lock_guard held(lock);
      settle = file;
    }
    SetEvent(wake);
  }
  std::optional<WaitingFile> TakeSettle() {
    std::lock_guard held(lock);
    return std::exchange(settle, std::nullopt);
  }

  const uint64_t id;
  const HWND window;
  const Text folder;
  const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);

 private:
  SlimLock lock;
  std::vector<News> news;
  bool posted = false;
  std::optional<WaitingFile> settle;
};

namespace {

// Change records of a few hundred files; more overflow, and the folder is listed.
constexpr DWORD kNotifyBufferBytes = 16384;
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
// A folder that has gone (or cannot be waited on) is looked for again this
// often. While it is watched it is checked as often to be still the same
// folder: the wait on a folder deleted, or deleted and made anew, need not end.
constexpr ULONGLONG kFolderCheckMs = 1000;
// The file being settled: first looked at after this long, then after the
// settled-write rule's pause, then this often until it is settled.
constexpr ULONGLONG kFirstLookMs = 200;
constexpr ULONGLONG kSettleLookMs = 100;
// A stop gives the thread this long to end, as a port's close does; a thread
// held in a file call (a network folder that has gone) ends on its own later.
constexpr DWORD kStopWaitMs = 2000;
constexpr UINT kLoadedPauseMs = 300;
constexpr UINT kLinkLookMs = 300;
// Shown when the folder cannot be opened at start, or the thread not made.
constexpr char16_t kStartFailedMessage[] = u"文件夹监视启动失败";

uint64_t Joined(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

struct FolderIdentity {
  DWORD volume = 0, indexHigh = 0, indexLow = 0;
  bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> IdentityOf(const Text& folder) {
  HANDLE handle = CreateFileW(Wide(folder), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool got = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!got || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  return FolderIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// A file's size and last write, under the name given; nothing when it is not there.
std::optional<ListedFile> LookAt(const Text& path, const Text& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  return ListedFile{name, Joined(data.nFileSizeHigh, data.nFileSizeLow),
                    Joined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

// The same, and whether a writer still holds it open.
LinkedFileState Look(const Text& path) {
  LinkedFileState state;
  std::optional<ListedFile> file = LookAt(path, path);
  if (!file) return state;
  state.exists = true;
  state.size = file->size;
  state.lastWrite = file->lastWrite;
  // A writer that still holds the file open refuses to share it for reading only.
  HANDLE handle = CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  state.closed = handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION;
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return state;
}

std::optional<FolderChange> ChangeOf(DWORD action) {
  switch (action) {
    case FILE_ACTION_ADDED: return FolderChange::Added;
    case FILE_ACTION_REMOVED: return FolderChange::Removed;
    case FILE_ACTION_MODIFIED: return FolderChange::Modified;
    case FILE_ACTION_RENAMED_OLD_NAME: return FolderChange::RenamedAway;
    case FILE_ACTION_RENAMED_NEW_NAME: return FolderChange::RenamedTo;
  }
  return std::nullopt;
}

class WatchThread {
 public:
  explicit WatchThread(std::shared_ptr<FolderWatcher::Watch> watch) : w_(std::move(watch)) {
    read_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~WatchThread() {
    CloseFolder();
    CloseHandle(read_.hEvent);
  }

  void Run() {
    if (!OpenFolder()) {
      w_->Tell({News(News::Kind::OpenFailed)});
      return;
    }
    ULONGLONG folderCheck = GetTickCount64() + kFolderCheckMs;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      ULONGLONG next = folderCheck;
      if (settling_ && settling_->nextLook < next) next = settling_->nextLook;
      const HANDLE waits[] = {w_->stop, w_->wake, read_.hEvent};
      const DWORD count = folder_ != INVALID_HANDLE_VALUE ? 3 : 2;
      const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, next > now ? static_cast<DWORD>(next - now) : 0);
      if (woke == WAIT_OBJECT_0) return;
      if (woke == WAIT_OBJECT_0 + 1) TakeSettle();
      if (woke == WAIT_OBJECT_0 + 2) ReadRecords();
      if (settling_ && GetTickCount64() >= settling_->nextLook) LookAgain();
      if (GetTickCount64() >= folderCheck) {
        folderCheck = GetTickCount64() + kFolderCheckMs;
        if (folder_ == INVALID_HANDLE_VALUE) {
          OpenFolder();
        } else if (FolderGone()) {
          CloseFolder();
        }
      }
    }
  }

 private:
  struct Settling {
    WaitingFile file;
    SettledWrite rule;
    ULONGLONG nextLook;
    std::optional<ULONGLONG> firstLook;
  };

  // Opens the folder, waits for its changes and lists it, in that order, so
  // that no change falls between the listing and the wait.
  bool OpenFolder() {
    folder_ = CreateFileW(Wide(w_->folder), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (folder_ == INVALID_HANDLE_VALUE) return false;
    identity_ = IdentityOf(w_->folder);
    if (!WaitForChanges()) return false;
    TellListing();
    return true;
  }

  void CloseFolder() {
    if (folder_ == INVALID_HANDLE_VALUE) return;
    // The read is cancelled and has ended before its buffer may go.
    DWORD bytes = 0;
    if (CancelIoEx(folder_, &read_) || GetLastError() != ERROR_NOT_FOUND) {
      GetOverlappedResult(folder_, &read_, &bytes, TRUE);
    }
    CloseHandle(folder_);
    folder_ = INVALID_HANDLE_VALUE;
  }

  // The folder was deleted, or deleted and made again: the handle watches
  // nothing any more. (A folder whose identity cannot be read is not checked.)
  bool FolderGone() const { return identity_ && IdentityOf(w_->folder) != identity_; }

  bool WaitForChanges() {
    ResetEvent(read_.hEvent);
    if (ReadDirectoryChangesW(folder_, buffer_, kNotifyBufferBytes, TRUE, kNotifyFilter, nullptr, &read_, nullptr)) {
      return true;
    }
    CloseHandle(folder_);
    folder_ = INVALID_HANDLE_VALUE;
    return false;
  }

  // Every record of a delivery, with what the file looks like now; an
  // overflow (no records) is answered by a listing.
  void ReadRecords() {
    DWORD bytes = 0;
    const bool got = GetOverlappedResult(folder_, &read_, &bytes, FALSE);
    if (!got && GetLastError() != ERROR_NOTIFY_ENUM_DIR) {
      CloseFolder();
      return;
    }
    std::vector<News> news;
    for (DWORD offset = 0; got && bytes > 0;) {
      const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + offset);
      Text name(reinterpret_cast<const char16_t*>(record->FileName), record->FileNameLength / sizeof(WCHAR));
      const std::optional<FolderChange> change = ChangeOf(record->Action);
      if (change && IsLinkedFileName(name)) {
        News item(News::Kind::Change);
        item.change = *change;
        if (*change != FolderChange::Removed && *change != FolderChange::RenamedAway) {
          item.seen = LookAt(InFolder(w_->folder, name), name);
        }
        item.name = std::move(name);
        news.push_back(std::move(item));
      }
      if (record->NextEntryOffset == 0) break;
      offset += record->NextEntryOffset;
    }
    // The changes that come meanwhile are kept for the next read.
    const bool watching = WaitForChanges();
    if (!news.empty()) w_->Tell(std::move(news));
    // (A folder that can no longer be watched is listed when it is opened again.)
    if (watching && (!got || bytes == 0)) TellListing();
  }

  void TellListing() {
    News listing(News::Kind::Listing);
    List(Text(), listing.listing);
    w_->Tell({std::move(listing)});
  }

  // The matching files of the folder and its subfolders, by relative name.
  void List(const Text& subfolder, std::vector<ListedFile>& files) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(Wide(InFolder(w_->folder, subfolder + u"*")), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      const Text name = subfolder + FromWide(found.cFileName);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        const std::wstring_view own = found.cFileName;
        if (own != L"." && own != L".." && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
          List(name + u'\\', files);
        }
      } else if (IsLinkedFileName(name)) {
        files.push_back(ListedFile{name, Joined(found.nFileSizeHigh, found.nFileSizeLow),
                                   Joined(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime)});
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }

  void TakeSettle() {
    if (std::optional<WaitingFile> file = w_->TakeSettle()) {
      settling_ = Settling{std::move(*file), SettledWrite(), GetTickCount64() + kFirstLookMs, std::nullopt};
    }
  }

  // The file that arrived is gone: nothing is loaded for it. Otherwise the
  // file to load, once it has settled: the first look starts the settled-write
  // rule's pause, the later ones end it (a missing file to load ends it at
  // once, so that the load reports it).
  void LookAgain() {
    Settling& s = *settling_;
    const LinkedFileState state = Look(s.file.path);
    const bool arrivedThere =
        s.file.arrived == s.file.path ? state.exists : LookAt(s.file.arrived, s.file.arrived).has_value();
    const ULONGLONG now = GetTickCount64();
    News news(arrivedThere ? News::Kind::Settled : News::Kind::Gone);
    if (arrivedThere) {
      if (!s.firstLook) {
        s.firstLook = now;
        s.rule.Ready(0, state);
        s.nextLook = now + SettledWrite::kStableMs;
        return;
      }
      if (!s.rule.Ready(static_cast<int64_t>(now - *s.firstLook), state)) {
        s.nextLook = now + kSettleLookMs;
        return;
      }
    }
    news.path = s.file.path;
    news.state = state;
    settling_.reset();
    w_->Tell({std::move(news)});
  }

  std::shared_ptr<FolderWatcher::Watch> w_;
  HANDLE folder_ = INVALID_HANDLE_VALUE;
  std::optional<FolderIdentity> identity_;
  OVERLAPPED read_{};
  alignas(DWORD) BYTE buffer_[kNotifyBufferBytes];
  std::optional<Settling> settling_;
};

DWORD WINAPI WatchThreadMain(void* param) {
  std::unique_ptr<std::shared_ptr<FolderWatcher::Watch>> watch(
      static_cast<std::shared_ptr<FolderWatcher::Watch>*>(param));
  WatchThread(*watch).Run();
  return 0;
}

}  // namespace

void FolderWatcher::Start(const Text& folder) {
  Stop();
  queue_.Watch(folder);
  watch_ = std::make_shared<Watch>(++lastWatchId_, window_, folder);
  auto* param = new std::shared_ptr<Watch>(watch_);
  thread_ = CreateThread(nullptr, 0, WatchThreadMain, param, 0, nullptr);
  if (!thread_) {
    delete param;
    watch_.reset();
    ui_.ShowMessage(kStartFailedMessage);
    return;
  }
  TryNext();
}

void FolderWatcher::Stop() {
  if (!watch_) return;
  SetEvent(watch_->stop);
  WaitForSingleObject(thread_, kStopWaitMs);
  CloseHandle(thread_);
  thread_ = nullptr;
  // What the thread saw before it stopped still counts.
  for (News& news : watch_->TakeNews()) {
    if (news.kind == News::Kind::Change) queue_.OnChange(news.change, news.name, news.seen);
    if (news.kind == News::Kind::Listing) queue_.OnListing(news.listing);
  }
  watch_.reset();
  if (linkTimerSet_) KillTimer(window_, kLinkTimer);
  linkTimerSet_ = false;
  switch (handling_) {
    case Handling::Settling:
      queue_.PutBack();
      handling_ = Handling::None;
      break;
    case Handling::Loading:
    case Handling::Loaded:
      KillTimer(window_, kLoadedTimer);
      queue_.Done();
      handling_ = Handling::None;
      break;
    case Handling::None:
    case Handling::Notifying:
      break;
  }
  ShowWaiting();
}

void FolderWatcher::OnOwnWrite(const Text& path) {
  queue_.OnOwnWrite(path);
  ShowWaiting();
}

void FolderWatcher::LinkMayBeFree() {
  if (watch_) PostMessageW(window_, kNewsMessage, static_cast<WPARAM>(watch_->id), 0);
}

bool FolderWatcher::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message == kNewsMessage) {
    if (watch_ && wParam == static_cast<WPARAM>(watch_->id)) OnNews();
    return true;
  }
  if (message != WM_TIMER) return false;
  if (wParam == kLoadedTimer) {
    KillTimer(window_, kLoadedTimer);
    Notify();
    return true;
  }
  if (wParam == kLinkTimer) {
    TryNext();
    return true;
  }
  return false;
}

void FolderWatcher::OnNews() {
  bool openFailed = false;
  std::optional<News> settled;
  for (News& news : watch_->TakeNews()) {
    switch (news.kind) {
      case News::Kind::Change:
        queue_.OnChange(news.change, news.name, news.seen);
        break;
      case News::Kind::Listing:
        queue_.OnListing(news.listing);
        break;
      case News::Kind::Settled:
      case News::Kind::Gone:
        settled = std::move(news);
        break;
      case News::Kind::OpenFailed:
        openFailed = true;
        break;
    }
  }
  if (openFailed) {
    // The thread has ended: no watch runs until the next start.
    Stop();
    ui_.ShowMessage(kStartFailedMessage);
    return;
  }
  if (settled && handling_ == Handling::Settling) {
    OnSettled(settled->kind == News::Kind::Gone, settled->path, settled->state);
  }
  TryNext();
}

void FolderWatcher::OnSettled(bool gone, const Text& path, const LinkedFileState& state) {
  handling_ = Handling::None;
  // A file that has gone again, or a further notice of a write already loaded.
  if (gone || queue_.AlreadyLoaded(state)) {
    queue_.Done();
    return;
  }
  // An operation may have begun while the file was being written: it waits.
  if (host_.LinkBusy()) {
    queue_.PutBack();
    return;
  }
  queue_.Loaded(state);
  handling_ = Handling::Loading;
  host_.LoadLinkedFile(path);
  // A stop while the load's message was open ends the handling.
  if (handling_ != Handling::Loading) return;
  handling_ = Handling::Loaded;
  SetTimer(window_, kLoadedTimer, kLoadedPauseMs, nullptr);
}

void FolderWatcher::Notify() {
  if (handling_ != Handling::Loaded) return;
  handling_ = Handling::Notifying;
  host_.OnLinkedFileLoaded();
  handling_ = Handling::None;
  queue_.Done();
  TryNext();
}

// The next file, when nothing else is handled and the link is free.
void FolderWatcher::TryNext() {
  const bool linkWait = handling_ == Handling::None && watch_ && queue_.waiting() > 0 && host_.LinkBusy();
  if (linkWait != linkTimerSet_) {
    if (linkWait) {
      SetTimer(window_, kLinkTimer, kLinkLookMs, nullptr);
    } else {
      KillTimer(window_, kLinkTimer);
    }
    linkTimerSet_ = linkWait;
  }
  if (handling_ == Handling::None && watch_ && !linkWait) {
    if (std::optional<WaitingFile> next = queue_.Next()) {
      handling_ = Handling::Settling;
      watch_->Settle(*next);
    }
  }
  ShowWaiting();
}

// While files wait, the status line counts them; once more when none do.
void FolderWatcher::ShowWaiting() {
  const size_t waiting = queue_.waiting();
  if (waiting == shownWaiting_) return;
  if (waiting > 0 || shownWaiting_ > 0) ui_.SetStatusText(WaitingFilesText(waiting));
  shownWaiting_ = waiting;
}

}  // namespace tramsel
