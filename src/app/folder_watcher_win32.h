// The linked-folder watcher: one worker thread that waits for changes in the
// linked folder and its subfolders and has the user-interface thread load a
// changed 3B file and decide what to send.
//
// The thread never touches a window, the document or the link: each step
// that needs them is handed to the user-interface thread by a posted
// message, and the thread waits for it together with its stop event. So a
// stop, even from inside a handed-over step (the machine selection dialog of
// the automatic download), ends the thread at once, and waiting for it to
// end can never deadlock.
#pragma once

#include <windows.h>

#include <memory>

#include "common/operator_ui.h"
#include "common/text.h"

namespace tramsel {

// What the watcher asks of its window, always on the user-interface thread.
class FolderWatcherHost {
 public:
  virtual ~FolderWatcherHost() = default;
  // A link operation is under way: a change that comes now is dropped.
  virtual bool LinkBusy() = 0;
  // Puts the file into the editor (its failure to read is reported there).
  virtual void LoadLinkedFile(const Text& path) = 0;
  // The loaded file's event; returns once it has been handled.
  virtual void OnLinkedFileLoaded() = 0;
};

class FolderWatcher {
 public:
  // The window's message that carries a step of the thread; the window
  // passes it to HandleMessage.
  static constexpr UINT kStepMessage = WM_APP + 11;

  FolderWatcher(FolderWatcherHost& host, OperatorUi& ui) : host_(host), ui_(ui) {}
  ~FolderWatcher() { Stop(); }
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  void Attach(HWND window) { window_ = window; }
  // Stops the watcher before, then watches the folder. A folder that cannot
  // be opened is reported from the thread, which then ends.
  void Start(const Text& folder);
  // Ends the thread, wherever it is, and returns once it has ended.
  void Stop();
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  struct Shared;

 private:
  FolderWatcherHost& host_;
  OperatorUi& ui_;
  HWND window_ = nullptr;
  HANDLE thread_ = nullptr;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tramsel
