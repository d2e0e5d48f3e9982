// Test tool: starts the linked-folder watcher on a folder, writes a 3B file
// there, waits (without dispatching anything) until the watcher has posted a
// message to its window, and stops it with that message still waiting; so
// many times over. The message left behind is dispatched after each stop.
//   watcherprobe FOLDER ROUNDS SIGNAL_FOLDER
// A few rounds come first; then it writes SIGNAL_FOLDER\warm and waits for
// SIGNAL_FOLDER\go, runs ROUNDS rounds, writes SIGNAL_FOLDER\done and waits for
// SIGNAL_FOLDER\end, so that its handles can be counted between the phases
// (the window is captioned "watcherprobe"). Last it writes
// SIGNAL_FOLDER\result: {"rounds":N,"waiting":W}, W the rounds that stopped
// with a message waiting.
#include <windows.h>

#include <string>

#include "app/folder_watcher_win32.h"
#include "common/wide_text_win32.h"

namespace tramsel {
namespace {

class ProbeHost final : public FolderWatcherHost {
 public:
  bool LinkBusy() override { return false; }
  void LoadLinkedFile(const Text&) override {}
  void OnLinkedFileLoaded() override {}
};

class SilentUi final : public OperatorUi {
 public:
  void ShowMessage(TextView) override {}
  void ShowCaptionedMessage(TextView, TextView) override {}
  bool Ask(TextView, TextView) override { return false; }
  void SetStatusText(TextView) override {}
};

FolderWatcher* watcher = nullptr;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (watcher && watcher->HandleMessage(message, wParam, lParam)) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

void WriteFileText(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void AwaitFile(const std::wstring& path) {
  while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(50);
}

void Dispatch() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// True when a message of the watcher was waiting when it was stopped.
bool Round(HWND window, const Text& folder, int n) {
  watcher->Start(folder);
  MSG message;
  bool waiting = false;
  // Written again every 100 ms: the watcher may not be watching yet.
  for (int tries = 0; tries < 1000 && !waiting; ++tries) {
    if (tries % 10 == 0) {
      WriteFileText(std::wstring(Wide(folder)) + L"\\probe.3b", "DD\r\n" + std::to_string(n) + "\r\n");
    }
    waiting = PeekMessageW(&message, window, FolderWatcher::kNewsMessage, FolderWatcher::kNewsMessage, PM_NOREMOVE);
    if (!waiting) Sleep(10);
  }
  watcher->Stop();
  Dispatch();
  return waiting;
}

}  // namespace
}  // namespace tramsel

int wmain(int argc, wchar_t** argv) {
  using namespace tramsel;
  if (argc < 4) return 2;
  const Text folder = FromWide(argv[1]);
  const int rounds = _wtoi(argv[2]);
  const std::wstring signals = argv[3];
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ProbeProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"WatcherProbe";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowW(L"WatcherProbe", L"watcherprobe", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
  ProbeHost host;
  SilentUi ui;
  FolderWatcher folderWatcher(host, ui);
  folderWatcher.Attach(window);
  watcher = &folderWatcher;

  for (int n = 0; n < 5; ++n) Round(window, folder, n);
  WriteFileText(signals + L"\\warm", "");
  AwaitFile(signals + L"\\go");
  int waiting = 0;
  for (int n = 0; n < rounds; ++n) waiting += Round(window, folder, n);
  WriteFileText(signals + L"\\done", "");
  AwaitFile(signals + L"\\end");
  watcher = nullptr;
  DestroyWindow(window);
  WriteFileText(signals + L"\\result",
                "{\"rounds\":" + std::to_string(rounds) + ",\"waiting\":" + std::to_string(waiting) + "}");
  return 0;
}
