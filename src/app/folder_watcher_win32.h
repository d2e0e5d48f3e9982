// The linked-folder watcher: a worker thread that watches the linked folder
// and its subfolders, and on the user-interface thread the queue of the files
// that arrive there, handled one at a time: settled, loaded, and after 300 ms
// the main window's decision what to send.
//
// The thread only looks at files: it reads the folder's change records, lists
// the folder when it opens it or a notice overflows, and watches the file
// being settled. What it finds it leaves in its watch's mailbox and says so
// by a message that names the watch, so a stop never waits on the
// user-interface thread, and a message of a watch that has ended (or one
// posted by anybody else) is passed over.
#pragma once

#include <windows.h>

#include <memory>

#include "app/linked_folder.h"
#include "common/operator_ui.h"
#include "common/text.h"

namespace tramsel {

// What the watcher asks of its window, always on the user-interface thread.
class FolderWatcherHost {
 public:
  virtual ~FolderWatcherHost() = default;
  // A link operation is asked for or under way: the next file waits.
  virtual bool LinkBusy() = 0;
  // Puts the file into the editor (its failure to read is reported there).
  virtual void LoadLinkedFile(const Text& path) = 0;
  // The loaded file's event; returns once it has been handled.
  virtual void OnLinkedFileLoaded() = 0;
};

class FolderWatcher {
 public:
  // The window's message by which the thread says it has news: wParam names
  // the watch, lParam is not read. The window passes it to HandleMessage.
  static constexpr UINT kNewsMessage = WM_APP + 11;
  // The window's timers: the pause between a load and its event, and the
  // look at a busy link while files wait for it.
  static constexpr UINT_PTR kLoadedTimer = 71;
  static constexpr UINT_PTR kLinkTimer = 72;

  FolderWatcher(FolderWatcherHost& host, OperatorUi& ui) : host_(host), ui_(ui) {}
  ~FolderWatcher() { Stop(); }
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  void Attach(HWND window) { window_ = window; }
  // Stops the watch before, then watches the folder. A folder that cannot be
  // opened is reported, and no watch runs.
  void Start(const Text& folder);
  // Ends the watch. Files that wait keep waiting for the next one; a file
  // loaded but not yet announced is not announced.
  void Stop();
  // The program wrote the document to this file itself.
  void OnOwnWrite(const Text& path);
  // A link operation has ended: the next file need not wait for the look.
  void LinkMayBeFree();
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  struct Watch;

 private:
  enum class Handling { None, Settling, Loading, Loaded, Notifying };

  void OnNews();
  void OnSettled(bool gone, const Text& path, const LinkedFileState& state);
  void TryNext();
  void Notify();
  void ShowWaiting();

  FolderWatcherHost& host_;
  OperatorUi& ui_;
  HWND window_ = nullptr;
  HANDLE thread_ = nullptr;
  std::shared_ptr<Watch> watch_;
  uint64_t lastWatchId_ = 0;
  LinkedFileQueue queue_;
  Handling handling_ = Handling::None;
  bool linkTimerSet_ = false;
  size_t shownWaiting_ = 0;
};

}  // namespace tramsel
