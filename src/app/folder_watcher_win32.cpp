#include "app/folder_watcher_win32.h"

#include <atomic>
#include <functional>
#include <optional>

#include "app/linked_folder.h"
#include "common/wide_text_win32.h"

namespace tramsel {

struct FolderWatcher::Shared {
  Shared(HWND window, FolderWatcherHost& host, OperatorUi& ui, const Text& folder)
      : window(window), host(host), ui(ui), folder(folder) {}
  ~Shared() {
    CloseHandle(stop);
    CloseHandle(done);
  }

  const HWND window;
  FolderWatcherHost& host;
  OperatorUi& ui;
  const Text folder;
  const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Set and read on the user-interface thread: a step that arrives after the
  // stop is not run.
  std::atomic<bool> stopped{false};
  // The step handed over, and what it answers.
  std::function<void()> step;
  bool linkBusy = false;
};

namespace {

// One change record with a name of up to 270 characters.
constexpr DWORD kNotifyBufferBytes = 552;
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
// A folder that has gone (or cannot be waited on) is looked for again this
// often. While it is watched it is checked as often to be still the same
// folder: the wait on a folder deleted, or deleted and made anew, need not end.
constexpr DWORD kFolderRetryMs = 1000;
constexpr DWORD kFolderCheckMs = 1000;
constexpr DWORD kSettleLookMs = 100;
// Shown when the folder cannot be opened at start, or the thread not made.
constexpr char16_t kStartFailedMessage[] = u"文件夹监视启动失败";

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

class WatchThread {
 public:
  explicit WatchThread(std::shared_ptr<FolderWatcher::Shared> shared) : s_(std::move(shared)) {
    read_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~WatchThread() {
    CloseFolder();
    CloseHandle(read_.hEvent);
  }

  void Run() {
    if (!OpenFolder()) {
      OnUiThread([s = s_] { s->ui.ShowMessage(kStartFailedMessage); });
      return;
    }
    while (!Stopped()) {
      if (folder_ == INVALID_HANDLE_VALUE) {
        if (Pause(kFolderRetryMs)) return;
        OpenFolder();
        continue;
      }
      std::optional<Text> name = WaitForChange();
      if (name) HandleChange(*name);
    }
  }

 private:
  enum class Wait { Changed, Lost, Stopped };

  bool Stopped() const { return WaitForSingleObject(s_->stop, 0) == WAIT_OBJECT_0; }
  // True when the watcher was stopped meanwhile.
  bool Pause(DWORD ms) { return WaitForSingleObject(s_->stop, ms) != WAIT_TIMEOUT; }

  bool OpenFolder() {
    folder_ = CreateFileW(Wide(s_->folder), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (folder_ == INVALID_HANDLE_VALUE) return false;
    identity_ = IdentityOf(s_->folder);
    return true;
  }

  void CloseFolder() {
    if (folder_ != INVALID_HANDLE_VALUE) CloseHandle(folder_);
    folder_ = INVALID_HANDLE_VALUE;
  }

  // The folder was deleted, or deleted and made again: the handle watches
  // nothing any more. (A folder whose identity cannot be read is not checked.)
  bool FolderGone() const { return identity_ && IdentityOf(s_->folder) != identity_; }

  // The name of the first record of the next delivery; nothing when the
  // delivery held none, the folder was lost or the watcher stopped.
  std::optional<Text> WaitForChange() {
    ResetEvent(read_.hEvent);
    if (!ReadDirectoryChangesW(folder_, buffer_, kNotifyBufferBytes, TRUE, kNotifyFilter, nullptr, &read_,
                               nullptr)) {
      CloseFolder();
      return std::nullopt;
    }
    DWORD bytes = 0;
    switch (AwaitRead(bytes)) {
      case Wait::Stopped: return std::nullopt;
      case Wait::Lost: CloseFolder(); return std::nullopt;
      case Wait::Changed: break;
    }
    if (bytes == 0) return std::nullopt;  // more changes than the buffer held: none is known
    const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_);
    return Text(reinterpret_cast<const char16_t*>(record->FileName), record->FileNameLength / sizeof(WCHAR));
  }

  Wait AwaitRead(DWORD& bytes) {
    const HANDLE waits[] = {read_.hEvent, s_->stop};
    for (;;) {
      const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kFolderCheckMs);
      if (woke == WAIT_OBJECT_0) {
        if (GetOverlappedResult(folder_, &read_, &bytes, FALSE)) return Wait::Changed;
        if (GetLastError() == ERROR_NOTIFY_ENUM_DIR) {
          bytes = 0;
          return Wait::Changed;
        }
        return Wait::Lost;
      }
      if (woke == WAIT_TIMEOUT && !FolderGone()) continue;
      // The read is cancelled and has ended before its buffer may go.
      CancelIoEx(folder_, &read_);
      GetOverlappedResult(folder_, &read_, &bytes, TRUE);
      return woke == WAIT_TIMEOUT ? Wait::Lost : Wait::Stopped;
    }
  }

  // Hands a step to the user-interface thread and waits until it has run;
  // false when the watcher was stopped first.
  bool OnUiThread(std::function<void()> step) {
    s_->step = std::move(step);
    auto* message = new std::shared_ptr<FolderWatcher::Shared>(s_);
    if (!PostMessageW(s_->window, FolderWatcher::kStepMessage, 0, reinterpret_cast<LPARAM>(message))) {
      delete message;
      return false;
    }
    const HANDLE waits[] = {s_->done, s_->stop};
    return WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 && !Stopped();
  }

  bool LinkIdle() {
    return OnUiThread([s = s_] { s->linkBusy = s->host.LinkBusy(); }) && !s_->linkBusy;
  }

  static LinkedFileState Look(const Text& path) {
    LinkedFileState state;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return state;
    }
    state.exists = true;
    state.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    state.lastWrite =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // A writer that still holds the file open refuses to share it for reading only.
    HANDLE file = CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    state.closed = file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return state;
  }

  void HandleChange(const Text& name) {
    if (!IsLinkedFileName(name)) return;
    const Text path = LinkedFilePath(s_->folder, name);
    if (Pause(200) || !LinkIdle()) return;
    // Further notices of a write already loaded.
    LinkedFileState state = Look(path);
    if (state.exists && path == loadedPath_ && state == loaded_) return;
    SettledWrite settle;
    const ULONGLONG first = GetTickCount64();
    settle.Ready(0, state);
    if (Pause(500)) return;
    for (;;) {
      state = Look(path);
      if (settle.Ready(static_cast<int64_t>(GetTickCount64() - first), state)) break;
      if (Pause(kSettleLookMs)) return;
    }
    // An operation may have begun while the file was being written.
    if (!LinkIdle()) return;
    loadedPath_ = path;
    loaded_ = state;
    if (!OnUiThread([s = s_, path] { s->host.LoadLinkedFile(path); }) || Pause(300)) return;
    OnUiThread([s = s_] { s->host.OnLinkedFileLoaded(); });
  }

  std::shared_ptr<FolderWatcher::Shared> s_;
  HANDLE folder_ = INVALID_HANDLE_VALUE;
  std::optional<FolderIdentity> identity_;
  OVERLAPPED read_{};
  alignas(DWORD) BYTE buffer_[kNotifyBufferBytes];
  Text loadedPath_;
  LinkedFileState loaded_;
};

DWORD WINAPI WatchThreadMain(void* param) {
  std::unique_ptr<std::shared_ptr<FolderWatcher::Shared>> shared(
      static_cast<std::shared_ptr<FolderWatcher::Shared>*>(param));
  WatchThread(*shared).Run();
  return 0;
}

}  // namespace

void FolderWatcher::Start(const Text& folder) {
  Stop();
  shared_ = std::make_shared<Shared>(window_, host_, ui_, folder);
  auto* param = new std::shared_ptr<Shared>(shared_);
  thread_ = CreateThread(nullptr, 0, WatchThreadMain, param, 0, nullptr);
  if (!thread_) {
    delete param;
    shared_.reset();
    ui_.ShowMessage(kStartFailedMessage);
  }
}

void FolderWatcher::Stop() {
  if (!thread_) return;
  shared_->stopped = true;
  SetEvent(shared_->stop);
  // The thread waits for nothing of this thread without also waiting for
  // the stop, so this wait ends.
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
  shared_.reset();
}

bool FolderWatcher::HandleMessage(UINT message, WPARAM, LPARAM lParam) {
  if (message != kStepMessage) return false;
  std::unique_ptr<std::shared_ptr<Shared>> call(reinterpret_cast<std::shared_ptr<Shared>*>(lParam));
  const std::shared_ptr<Shared> s = *call;
  if (!s->stopped) {
    std::function<void()> step = std::move(s->step);
    step();
  }
  SetEvent(s->done);
  return true;
}

}  // namespace tramsel
