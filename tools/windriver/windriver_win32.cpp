// Test driver for the program's windows under Wine: finds windows by caption,
// reads and clicks controls, sends WM_COPYDATA, reads and dismisses message
// boxes, and can itself play a running instance. Prints one JSON object per
// line, UTF-8.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <richedit.h>
#include <tlhelp32.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text.h"

using tramsel::Text;
using tramsel::ToUtf8;

namespace {

// Goes straight to the stdout handle with WriteFile, so each JSON line leaves at once and whole,
// without C stdio buffering. The bytes are written as they are, and Json has already made them
// UTF-8.
void Print(const std::string& line) {
  std::string out = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

// wchar_t and char16_t are both 16-bit UTF-16 units on Windows, so the text is reinterpreted
// without conversion.
Text FromWide(const wchar_t* text, size_t length) {
  return Text(reinterpret_cast<const char16_t*>(text), length);
}
Text FromWide(const std::wstring& text) { return FromWide(text.c_str(), text.size()); }

std::string Json(const Text& text) {
  std::string utf8 = ToUtf8(text), out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}
std::string Json(const std::wstring& text) { return Json(FromWide(text)); }
std::string Json(bool value) { return value ? "true" : "false"; }

// A hung window, or one that takes more than 5 s, gives an empty string instead of blocking the
// driver; the same empty string comes back for a window whose text is empty. The length is the
// count of characters copied, and text longer than the buffer comes back cut to fit.
std::wstring WindowText(HWND window) {
  wchar_t buffer[65536];
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof buffer / sizeof buffer[0],
                           reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &length)) {
    return {};
  }
  return std::wstring(buffer, length);
}

// A failed GetClassNameW returns 0, which gives an empty name.
std::wstring ClassName(HWND window) {
  wchar_t name[256];
  int length = GetClassNameW(window, name, 256);
  return std::wstring(name, length > 0 ? length : 0);
}

struct Search {
  std::wstring caption;
  std::vector<HWND> found;
};

// Exact, case-sensitive comparison; captions past 1023 characters are cut before comparing.
// Returning TRUE visits every top-level window.
BOOL CALLBACK CollectByCaption(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  wchar_t caption[1024];
  int length = GetWindowTextW(window, caption, 1024);
  if (std::wstring(caption, length) == search->caption) search->found.push_back(window);
  return TRUE;
}

// When several windows share the caption, the first in EnumWindows order wins, and nullptr means
// none matched.
HWND FindByCaption(const std::wstring& caption) {
  Search search{caption, {}};
  EnumWindows(CollectByCaption, reinterpret_cast<LPARAM>(&search));
  return search.found.empty() ? nullptr : search.found.front();
}

// Polls every 50 ms. The tick difference is taken unsigned before the cast, so the tick counter
// wrapping does no harm. A timeout of 0 or less still tries once.
HWND WaitForCaption(const std::wstring& caption, int timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND window = FindByCaption(caption)) return window;
    if (static_cast<int>(GetTickCount() - start) >= timeoutMs) return nullptr;
    Sleep(50);
  }
}

// rect is the whole window in screen coordinates; pid is the owning process, as used by counts.
// found is always true because callers print {"found":false} themselves when no window is found.
std::string WindowState(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  RECT rect{};
  GetWindowRect(window, &rect);
  // The client area in screen coordinates: without a window manager Wine
  // draws no frame, so pictures of a window are cut to this.
  RECT client{};
  GetClientRect(window, &client);
  // The client rectangle starts at (0,0,width,height). Mapping its two corners as points to the
  // desktop gives its place on screen.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  char geometry[192];
  snprintf(geometry, sizeof geometry, "\"rect\":[%ld,%ld,%ld,%ld],\"client\":[%ld,%ld,%ld,%ld]", rect.left,
           rect.top, rect.right, rect.bottom, client.left, client.top, client.right, client.bottom);
  return std::string("{\"found\":true,\"visible\":") + Json(IsWindowVisible(window) != FALSE) +
         ",\"iconic\":" + Json(IsIconic(window) != FALSE) +
         ",\"foreground\":" + Json(GetForegroundWindow() == window) + ",\"class\":" + Json(ClassName(window)) +
         ",\"pid\":" + std::to_string(pid) + "," + geometry + "}";
}

// Message boxes: top-level dialogs of class #32770 holding a static text and
// push buttons.
struct BoxList {
  std::vector<HWND> boxes;
};

// Any visible top-level dialog of this class is collected, which includes the program's own
// dialogs; MessageBoxes filters those out with the skip list.
BOOL CALLBACK CollectBoxes(HWND window, LPARAM param) {
  if (IsWindowVisible(window) && ClassName(window) == L"#32770") {
    reinterpret_cast<BoxList*>(param)->boxes.push_back(window);
  }
  return TRUE;
}

// Text of every non-empty Static child is joined in child order, so an icon static with no text
// adds nothing. Only visible buttons are listed, each with its control id for press-box.
std::string DescribeBox(HWND box) {
  std::wstring text;
  std::string buttons;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    std::wstring kind = ClassName(child);
    if (_wcsicmp(kind.c_str(), L"Static") == 0) {
      std::wstring part = WindowText(child);
      if (!part.empty()) text += part;
    } else if (_wcsicmp(kind.c_str(), L"Button") == 0 && IsWindowVisible(child)) {
      if (!buttons.empty()) buttons += ",";
      buttons += "{\"id\":" + std::to_string(GetDlgCtrlID(child)) + ",\"text\":" + Json(WindowText(child)) + "}";
    }
  }
  wchar_t caption[1024];
  int length = GetWindowTextW(box, caption, 1024);
  char handle[32];
  // The handle is printed as a decimal integer, the form press-box parses back with _wcstoui64 in
  // base 10.
  snprintf(handle, sizeof handle, "%llu", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(box)));
  return "{\"box\":" + std::string(handle) + ",\"caption\":" + Json(std::wstring(caption, length)) +
         ",\"text\":" + Json(text) + ",\"buttons\":[" + buttons + "]}";
}

// Boxes other than the program's own dialogs: those with a caption in
// `skip` are left out.
std::vector<HWND> MessageBoxes(const std::vector<std::wstring>& skip) {
  BoxList list;
  EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&list));
  std::vector<HWND> boxes;
  for (HWND box : list.boxes) {
    wchar_t caption[1024];
    int length = GetWindowTextW(box, caption, 1024);
    bool skipped = false;
    // A box is left out when its caption equals any skip entry exactly.
    for (const auto& s : skip) skipped = skipped || std::wstring(caption, length) == s;
    if (!skipped) boxes.push_back(box);
  }
  return boxes;
}

// Base 0 reads "0x10" as 16 and "010" as 8, and anything else as decimal. Text that is not a
// number gives 0, with no error.
int ToInt(const std::wstring& text) { return static_cast<int>(wcstol(text.c_str(), nullptr, 0)); }

// --- the first instance played by the driver ---

HANDLE gLog = INVALID_HANDLE_VALUE;

// Each event becomes one JSON line with the window's visibility and minimized state at that
// moment. The line is flushed so another process reading the log sees it at once.
void Log(HWND window, const std::string& event) {
  std::string line = "{" + event + ",\"visible\":" + Json(IsWindowVisible(window) != FALSE) +
                     ",\"iconic\":" + Json(IsIconic(window) != FALSE) + "}\n";
  DWORD written = 0;
  WriteFile(gLog, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  FlushFileBuffers(gLog);
}

// WM_COPYDATA is logged with its payload in lower-case hex and answered with 0. A null lpData logs
// an empty hex string, because the loop tests bytes first. The other logged messages still go on
// to DefWindowProcW. WM_SIZE records its wParam kind, and only activations are logged, not
// deactivations.
LRESULT CALLBACK FakeInstanceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      std::string hex;
      const auto* bytes = static_cast<const unsigned char*>(data->lpData);
      for (DWORD i = 0; bytes && i < data->cbData; ++i) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02x", bytes[i]);
        hex += pair;
      }
      Log(window, "\"event\":\"copydata\",\"wparam\":" + std::to_string(wParam) +
                      ",\"dwData\":" + std::to_string(data->dwData) + ",\"cbData\":" +
                      std::to_string(data->cbData) + ",\"null\":" + Json(data->lpData == nullptr) +
                      ",\"hex\":\"" + hex + "\"");
      return 0;
    }
    case WM_SHOWWINDOW:
      Log(window, "\"event\":\"showwindow\",\"show\":" + Json(wParam != 0));
      break;
    case WM_SIZE:
      Log(window, "\"event\":\"size\",\"kind\":" + std::to_string(wParam));
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) Log(window, "\"event\":\"activate\"");
      break;
    case WM_DESTROY:
      // Ends the GetMessageW loop in FakeInstance. Closing the window, for instance with the close
      // verb's WM_CLOSE handled by DefWindowProcW, gets here.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Creates a window with the given caption that logs what it receives, to gLog at logPath. The log
// is replaced if it exists and stays readable by others. Returns 2 when the log cannot be created;
// otherwise the function runs until the window is destroyed.
int FakeInstance(const std::wstring& caption, const std::wstring& logPath, const std::wstring& mode) {
  gLog = CreateFileW(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (gLog == INVALID_HANDLE_VALUE) return 2;
  WNDCLASSW cls{};
  cls.lpfnWndProc = FakeInstanceProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"TramselFakeInstance";
  RegisterClassW(&cls);
  HWND window = CreateWindowW(cls.lpszClassName, caption.c_str(), WS_OVERLAPPEDWINDOW, 50, 50, 300, 200,
                              nullptr, nullptr, cls.hInstance, nullptr);
  // "--minimized" and "--hidden" choose the first show state, and anything else, including an
  // empty mode, shows it normally.
  ShowWindow(window, mode == L"--minimized" ? SW_SHOWMINIMIZED : mode == L"--hidden" ? SW_HIDE : SW_SHOW);
  Log(window, "\"event\":\"ready\"");
  MSG msg;
  // GetMessageW returns 0 on WM_QUIT and -1 on error; either ends the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  CloseHandle(gLog);
  return 0;
}

// Converts counter ticks to milliseconds: 300000 ticks at 10 MHz is 1000 × 300000 / 10000000 = 30
// ms.
double MillisecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The yardstick for opening a code file: a bare rich edit, styled as the
// program's editor, given the file's text decoded from the ANSI code page.
// Prints the milliseconds of the read and decode and of the text's setting.
int RichEditOpen(const std::wstring& path) {
  // The RICHEDIT50W window class exists only once this library is loaded. Without it, or without
  // the file, the function returns 1 with nothing printed.
  if (!LoadLibraryW(L"MSFTEDIT.DLL")) return 1;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  LARGE_INTEGER start;
  // Started before the size query and the read, so decodeMs covers reading the file as well as
  // decoding it.
  QueryPerformanceCounter(&start);
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  // The first call, with no output buffer, returns the UTF-16 length; the second fills a string of
  // exactly that size.
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(got), nullptr, 0);
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(got), text.data(), length);
  const double decodeMs = MillisecondsSince(start);
  HWND window = CreateWindowExW(0, L"STATIC", L"richedit-open", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 500,
                                nullptr, nullptr, nullptr, nullptr);
  HWND editor = CreateWindowExW(0, L"RICHEDIT50W", L"",
                                WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL |
                                    ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL | WS_BORDER,
                                10, 10, 540, 300, window, nullptr, nullptr, nullptr);
  if (!editor) return 1;
  // Raises the control's text limit so a large file is not cut at the default.
  SendMessageW(editor, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
  // The clock restarts, so setTextMs covers only setting the text and asking back its length.
  QueryPerformanceCounter(&start);
  SetWindowTextW(editor, text.c_str());
  // Printed as length so the caller can check that the whole text was taken.
  const int held = GetWindowTextLengthW(editor);
  const double setMs = MillisecondsSince(start);
  Print("{\"decodeMs\":" + std::to_string(decodeMs) + ",\"setTextMs\":" + std::to_string(setMs) +
        ",\"length\":" + std::to_string(held) + "}");
  // Destroying the parent also destroys the editor, its child.
  DestroyWindow(window);
  return 0;
}

// The handles a process holds, from the system's handle table (Wine answers
// GetProcessHandleCount with 0); -1 when the table cannot be read.
long long HandleCount(DWORD pid) {
  // The layout of one entry of the extended handle table. Only process, the owning process id, is
  // read, and it is compared with pid.
  struct Entry {
    void* object;
    ULONG_PTR process;
    ULONG_PTR handle;
    ULONG access;
    USHORT backTrace, typeIndex;
    ULONG attributes, reserved;
  };
  // A count followed by that many entries; entries[1] only names the start of the array that
  // follows in the buffer.
  struct Table {
    ULONG_PTR count, reserved;
    Entry entries[1];
  };
  using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  // Looked up at run time from ntdll, which is already loaded in every process, so no import is
  // needed. A missing export gives -1.
  auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  constexpr int kSystemExtendedHandleInformation = 64;
  // Starts at 1 MiB and, on any nonzero status, grows to twice the size or to needed, whichever is
  // larger: 1, 2, 4 … MiB. After a failure at 256 MiB or more it gives up with -1.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                              &needed);
    if (status == 0) break;
    if (buffer.size() >= (1u << 28)) return -1;
    buffer.resize(std::max<size_t>(buffer.size() * 2, needed));
  }
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  long long count = 0;
  // Counts only the handles whose owning process is pid. A pid with no entries counts 0, not -1.
  for (ULONG_PTR i = 0; i < table->count; ++i) {
    if (table->entries[i].process == pid) ++count;
  }
  return count;
}

// Memory inside another process for messages that carry pointers (list
// views and the folder browser are not marshalled across processes).
class RemoteBuffer {
 public:
  // Opens the window's process and commits size bytes of read-write memory in it. If opening or
  // allocating fails, process_ or address_ stays null, and the destructor frees only what was
  // obtained.
  RemoteBuffer(HWND window, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  // Returns an address in the other process, only for putting into messages and for Read and Write
  // offsets; it is not meant to be dereferenced here.
  char* at(size_t offset) const { return static_cast<char*>(address_) + offset; }
  // Neither Write nor Read checks its result, so the callers go by what the messages return.
  void Write(size_t offset, const void* data, size_t size) const {
    WriteProcessMemory(process_, at(offset), data, size, nullptr);
  }
  void Read(size_t offset, void* data, size_t size) const {
    ReadProcessMemory(process_, at(offset), data, size, nullptr);
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
};

// Waits at most 10 s and gives up at once on a hung window. A failed or timed-out send returns 0,
// the same as a message that answers 0.
LRESULT SendWaiting(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result);
  return static_cast<LRESULT>(result);
}

// A list view in report mode: its columns (header, width, format) and rows.
void PrintListView(HWND list) {
  // The message's structure goes at offset 0 and its text buffer at offset 1024 bytes, 1024 wide
  // characters long. The structure's pszText points at that buffer, so the list view writes the
  // text into the other process.
  constexpr size_t kTextOffset = 1024, kTextChars = 1024;
  RemoteBuffer remote(list, kTextOffset + kTextChars * sizeof(wchar_t));
  std::string columns;
  int columnCount = 0;
  // Columns are asked for by index until LVM_GETCOLUMNW fails, so columnCount ends as the number
  // of columns read.
  for (;; ++columnCount) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.pszText = reinterpret_cast<wchar_t*>(remote.at(kTextOffset));
    column.cchTextMax = kTextChars;
    remote.Write(0, &column, sizeof column);
    if (!SendWaiting(list, LVM_GETCOLUMNW, columnCount, reinterpret_cast<LPARAM>(remote.at(0)))) break;
    remote.Read(0, &column, sizeof column);
    // The whole buffer is read back, and std::wstring(text) stops at the first NUL.
    wchar_t text[kTextChars] = L"";
    remote.Read(kTextOffset, text, sizeof text);
    // Only the justify bits count: centre and right are named, and any other value prints as left.
    const char* align = (column.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER  ? "center"
                        : (column.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT ? "right"
                                                                             : "left";
    if (!columns.empty()) columns += ",";
    columns += "{\"header\":" + Json(std::wstring(text)) + ",\"width\":" + std::to_string(column.cx) +
               ",\"align\":\"" + align + "\"}";
  }
  std::string rows;
  const int rowCount = static_cast<int>(SendWaiting(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rowCount; ++row) {
    std::string cells;
    for (int c = 0; c < columnCount; ++c) {
      LVITEMW item{};
      item.iSubItem = c;
      item.pszText = reinterpret_cast<wchar_t*>(remote.at(kTextOffset));
      item.cchTextMax = kTextChars;
      remote.Write(0, &item, sizeof item);
      // LVM_GETITEMTEXTW returns the number of characters copied, which is used as the cell's
      // length.
      const int length = static_cast<int>(
          SendWaiting(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote.at(0))));
      wchar_t text[kTextChars] = L"";
      remote.Read(kTextOffset, text, sizeof text);
      if (!cells.empty()) cells += ",";
      cells += Json(std::wstring(text, length > 0 ? length : 0));
    }
    if (!rows.empty()) rows += ",";
    rows += "[" + cells + "]";
  }
  // Starting from -1 finds the first selected row. The result is -1 when no row is selected.
  const int selected = static_cast<int>(SendWaiting(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  // Both style words are printed as raw numbers for the caller to test bits.
  const DWORD style = GetWindowLongW(list, GWL_STYLE);
  const LRESULT extended = SendWaiting(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  Print("{\"columns\":[" + columns + "],\"rows\":[" + rows + "],\"selected\":" + std::to_string(selected) +
        ",\"style\":" + std::to_string(style) + ",\"exstyle\":" + std::to_string(extended) + "}");
}

// A press of the left button on a list view's row, at the middle of its
// first cell.
bool ClickListRow(HWND list, int row) {
  // LVM_GETITEMRECT reads the part to measure from the rectangle's left field and writes the
  // rectangle back in its place. A row out of range makes it fail, giving false. The press and
  // release are posted in client coordinates, without moving the pointer.
  RemoteBuffer remote(list, sizeof(RECT));
  RECT rect{};
  rect.left = LVIR_LABEL;
  remote.Write(0, &rect, sizeof rect);
  if (!SendWaiting(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(remote.at(0)))) return false;
  remote.Read(0, &rect, sizeof rect);
  const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(list, WM_LBUTTONUP, 0, point);
  return true;
}

// A real key press (down and up) to the window, made the foreground window
// first: the program sees it in its key state.
void PressKey(HWND window, WORD key) {
  // SendInput goes to whichever window has keyboard focus, so the window is brought forward first
  // and given 200 ms to become active. key is a virtual-key code.
  SetForegroundWindow(window);
  Sleep(200);
  INPUT inputs[2]{};
  inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = inputs[1].ki.wVk = key;
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
}

// The shell's folder browser showing `title`: selects the folder and presses OK.
struct BrowserSearch {
  std::wstring title;
  HWND found = nullptr;
};

// Matches a visible dialog with a child whose text equals the title exactly. Returning FALSE stops
// the enumeration at the first match.
BOOL CALLBACK FindBrowser(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<BrowserSearch*>(param);
  if (!IsWindowVisible(window) || ClassName(window) != L"#32770") return TRUE;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (WindowText(child) == search->title) {
      search->found = window;
      return FALSE;
    }
  }
  return TRUE;
}

// Runs a fresh search every 50 ms until the timeout. A timeout of 0 or less still tries once.
HWND WaitForBrowser(const std::wstring& title, int timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    BrowserSearch search{title};
    EnumWindows(FindBrowser, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    if (static_cast<int>(GetTickCount() - start) >= timeoutMs) return nullptr;
    Sleep(50);
  }
}

// A shortcut's target and description.
void PrintShortcut(const std::wstring& path) {
  // The output stays {"read":false} when creating the link object, getting its file interface or
  // loading the file fails.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  std::string out = "{\"read\":false}";
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        // The buffers start empty, so a field the shortcut lacks prints as "". SLGP_RAWPATH gives
        // the target as stored, with environment variables left unexpanded.
        wchar_t target[MAX_PATH] = L"", description[1024] = L"", folder[MAX_PATH] = L"", arguments[1024] = L"";
        link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
        link->GetDescription(description, 1024);
        link->GetWorkingDirectory(folder, MAX_PATH);
        link->GetArguments(arguments, 1024);
        out = "{\"read\":true,\"target\":" + Json(std::wstring(target)) + ",\"description\":" +
              Json(std::wstring(description)) + ",\"folder\":" + Json(std::wstring(folder)) +
              ",\"arguments\":" + Json(std::wstring(arguments)) + "}";
      }
      file->Release();
    }
    link->Release();
  }
  Print(out);
}

// A shortcut at `path` to `target`, as another program would leave one.
bool MakeShortcut(const std::wstring& path, const std::wstring& target) {
  // Saves to path with the target set and nothing else. wmain returns the value unchanged, so the
  // exit status is 0 when saved and 1 when not.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  bool saved = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      saved = SUCCEEDED(file->Save(path.c_str(), TRUE));
      file->Release();
    }
    link->Release();
  }
  Print("{\"saved\":" + Json(saved) + "}");
  return saved ? 0 : 1;
}

// The default value of a key under the classes root, as stored, and the
// arguments Windows makes of it (CommandLineToArgvW): how a started program
// would see an association's command.
int CommandArgs(const std::wstring& key) {
  wchar_t value[32768] = L"";
  DWORD bytes = sizeof value;
  // A null value name reads the key's default value. RRF_NOEXPAND keeps %VARIABLES% as stored. A
  // missing key or value prints {"command":null} and returns 1.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                   nullptr, value, &bytes) != ERROR_SUCCESS) {
    Print("{\"command\":null}");
    return 1;
  }
  int count = 0;
  std::string args;
  // Split as a started program would see its command line: the stored value "\"C:\\x\\a.exe\"
  // \"%1\"" gives the two arguments C:\x\a.exe and %1, quotes removed. If splitting fails, args
  // stays empty.
  if (LPWSTR* split = CommandLineToArgvW(value, &count)) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) args += ",";
      args += Json(std::wstring(split[i]));
    }
    LocalFree(split);
  }
  Print("{\"command\":" + Json(std::wstring(value)) + ",\"args\":[" + args + "]}");
  return 0;
}

// --- drawings and tree views ---

// The colours the screen shows at a control's client points, "rrggbb" each,
// and the control's client size.
void PrintPixels(HWND control, const std::vector<std::wstring>& coordinates) {
  // Coordinates are taken in pairs, and an odd one left over is ignored. Colours are read from the
  // screen, so anything covering the control is read instead. A point off the screen reads as
  // "ffffff". size is the client width and height.
  RECT client{};
  GetClientRect(control, &client);
  HDC screen = GetDC(nullptr);
  std::string pixels;
  for (size_t i = 0; i + 1 < coordinates.size(); i += 2) {
    POINT at{ToInt(coordinates[i]), ToInt(coordinates[i + 1])};
    ClientToScreen(control, &at);
    const COLORREF colour = GetPixel(screen, at.x, at.y);
    char hex[16];
    snprintf(hex, sizeof hex, "\"%02x%02x%02x\"", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    if (!pixels.empty()) pixels += ",";
    pixels += hex;
  }
  ReleaseDC(nullptr, screen);
  Print("{\"size\":[" + std::to_string(client.right) + "," + std::to_string(client.bottom) + "],\"pixels\":[" +
        pixels + "]}");
}

// A mouse message to a control at its client point x, y, as the system
// sends it: move, down, up, dblclk (the left button) or wheel (delta in
// wheel units, 120 a notch away from the user). Posted, or with --timed sent
// and timed.
bool MouseMessage(HWND control, const std::wstring& kind, int x, int y, int delta, bool timed) {
  // Mouse messages carry client coordinates, except the wheel, which carries screen coordinates.
  // For the wheel, the low word of wParam (the keys held) is 0 and the high word is the delta. An
  // unknown kind returns false, which wmain turns into Usage.
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = MAKELPARAM(x, y);
  if (kind == L"move") {
    message = WM_MOUSEMOVE;
  } else if (kind == L"down") {
    message = WM_LBUTTONDOWN;
    wParam = MK_LBUTTON;
  } else if (kind == L"up") {
    message = WM_LBUTTONUP;
  } else if (kind == L"dblclk") {
    message = WM_LBUTTONDBLCLK;
    wParam = MK_LBUTTON;
  } else if (kind == L"wheel") {
    message = WM_MOUSEWHEEL;
    wParam = MAKEWPARAM(0, delta);
    POINT at{x, y};
    ClientToScreen(control, &at);
    lParam = MAKELPARAM(at.x, at.y);
  } else {
    return false;
  }
  if (!timed) {
    PostMessageW(control, message, wParam, lParam);
    Print("{\"posted\":true}");
    return true;
  }
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  // Sent, not posted, so the time printed runs until the control has handled the message, or until
  // SendWaiting gives up after 10 s.
  SendWaiting(control, message, wParam, lParam);
  Print("{\"ms\":" + std::to_string(MillisecondsSince(start)) + "}");
  return true;
}

// The nodes a tree view holds, depth first.
struct TreeNode {
  HTREEITEM item;
  int depth;
};

// Node handles are plain values the tree view understands from any process, so no remote buffer is
// needed. The result is null when there is no such node.
HTREEITEM NextNode(HWND tree, WPARAM relation, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendWaiting(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// Depth first in pre-order: each node, then its children through TVGN_CHILD, then its next
// sibling. Children of collapsed nodes are included too. The recursion goes as deep as the tree.
void CollectNodes(HWND tree, HTREEITEM first, int depth, std::vector<TreeNode>& nodes) {
  for (HTREEITEM item = first; item; item = NextNode(tree, TVGN_NEXT, item)) {
    nodes.push_back({item, depth});
    CollectNodes(tree, NextNode(tree, TVGN_CHILD, item), depth + 1, nodes);
  }
}

std::vector<TreeNode> TreeNodes(HWND tree) {
  std::vector<TreeNode> nodes;
  CollectNodes(tree, NextNode(tree, TVGN_ROOT, nullptr), 0, nodes);
  return nodes;
}

// Every node: its text, depth, and whether it is selected and open.
void PrintTree(HWND tree) {
  constexpr size_t kTextOffset = 1024, kTextChars = 1024;
  RemoteBuffer remote(tree, kTextOffset + kTextChars * sizeof(wchar_t));
  std::string nodes;
  for (const TreeNode& node : TreeNodes(tree)) {
    TVITEMW item{};
    // TVIF_HANDLE makes hItem say which node is asked for. stateMask limits the state returned to
    // the selected and expanded bits.
    item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE;
    item.hItem = node.item;
    item.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
    item.pszText = reinterpret_cast<wchar_t*>(remote.at(kTextOffset));
    item.cchTextMax = kTextChars;
    remote.Write(0, &item, sizeof item);
    SendWaiting(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.at(0)));
    remote.Read(0, &item, sizeof item);
    wchar_t text[kTextChars] = L"";
    remote.Read(kTextOffset, text, sizeof text);
    // Ends the text even when it fills the whole buffer.
    text[kTextChars - 1] = L'\0';
    if (!nodes.empty()) nodes += ",";
    nodes += "{\"text\":" + Json(std::wstring(text)) + ",\"depth\":" + std::to_string(node.depth) +
             ",\"selected\":" + Json((item.state & TVIS_SELECTED) != 0) +
             ",\"expanded\":" + Json((item.state & TVIS_EXPANDED) != 0) + "}";
  }
  Print("{\"nodes\":[" + nodes + "]}");
}

// A press of the left button on a node's text (counted depth first).
bool ClickTreeNode(HWND tree, int index) {
  // Indexes follow the same depth-first order as PrintTree, so an index can be taken from the tree
  // output. Out of range returns false.
  const std::vector<TreeNode> nodes = TreeNodes(tree);
  if (index < 0 || index >= static_cast<int>(nodes.size())) return false;
  RemoteBuffer remote(tree, sizeof(RECT));
  // The node goes in where its place comes out.
  remote.Write(0, &nodes[index].item, sizeof(HTREEITEM));
  // wParam TRUE asks for the rectangle of the text only, not the whole row.
  if (!SendWaiting(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote.at(0)))) return false;
  RECT rect{};
  remote.Read(0, &rect, sizeof rect);
  // The middle of the text as far as it is shown: a long one runs past the edge.
  RECT client{};
  GetClientRect(tree, &client);
  // For text spanning x 40 to 500 in a client 300 wide, the click goes to (40 + 300) / 2 = 170.
  POINT at{(rect.left + std::min(rect.right, client.right)) / 2, (rect.top + rect.bottom) / 2};
  const LPARAM point = MAKELPARAM(at.x, at.y);
  // The pointer goes there too: the tree tells a click from a drag by the
  // mouse moves it sees while the button is down.
  ClientToScreen(tree, &at);
  SetCursorPos(at.x, at.y);
  PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(tree, WM_LBUTTONUP, 0, point);
  return true;
}

// Posts a message to a window and times until the tree view TREE_ID of the
// window TARGET holds nodes: a window that fills its tree and then draws,
// without pumping messages in between, has then done both.
int TimeUntilTree(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const std::wstring& target, int treeId,
                  int timeoutMs) {
  // Timed from before the post, so the figure includes the wait for the message to be picked up.
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  PostMessageW(window, message, wParam, lParam);
  const DWORD began = GetTickCount();
  for (;;) {
    HWND found = FindByCaption(target);
    // The target is looked up again on every pass, because it may not exist yet. A missing tree
    // gives a null control, a send that returns 0, and so more waiting. Polls every 1 ms.
    if (found && SendWaiting(GetDlgItem(found, treeId), TVM_GETCOUNT, 0, 0) > 0) {
      Print("{\"ms\":" + std::to_string(MillisecondsSince(start)) + "}");
      return 0;
    }
    if (static_cast<int>(GetTickCount() - began) >= timeoutMs) {
      Print("{\"ms\":null}");
      return 1;
    }
    Sleep(1);
  }
}

// Printed to stdout as JSON like every other answer, with exit status 2.
int Usage() {
  Print("{\"error\":\"usage: windriver find|gone|state|text|settext|click|post|close|copydata|boxes|"
        "wait-box|press-box|fake-instance|press|list|click-row|key|select|checked|combo|browse-folder|shortcut|"
        "make-shortcut|command-args|work-area|counts|richedit-open|pixels|mouse|tree|click-node|resize|"
        "post-until-tree ...\"}");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  const std::wstring verb = argv[1];
  std::vector<std::wstring> args(argv + 2, argv + argc);
  // --timeout MS anywhere in the arguments.
  int timeoutMs = 10000;
  // Only the first --timeout is taken. It is removed with its value so the positional arguments
  // below keep their places. Without it, waits last 10000 ms.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == L"--timeout") {
      timeoutMs = ToInt(args[i + 1]);
      args.erase(args.begin() + i, args.begin() + i + 2);
      break;
    }
  }
  // --skip CAPTION (repeatable): dialogs of the program that are not message boxes.
  std::vector<std::wstring> skip;
  // i is not advanced after an erase, so adjacent --skip pairs are all taken.
  for (size_t i = 0; i + 1 < args.size();) {
    if (args[i] == L"--skip") {
      skip.push_back(args[i + 1]);
      args.erase(args.begin() + i, args.begin() + i + 2);
    } else {
      ++i;
    }
  }

  // The verbs up to work-area need no window found by caption and are matched first, some with
  // exact argument counts; a wrong count falls through to the caption handling below.
  if (verb == L"richedit-open" && args.size() == 1) return RichEditOpen(args[0]);
  if (verb == L"fake-instance" && args.size() >= 2) {
    return FakeInstance(args[0], args[1], args.size() > 2 ? args[2] : L"");
  }
  // Prints one line per box and may print nothing at all, still with status 0.
  if (verb == L"boxes") {
    for (HWND box : MessageBoxes(skip)) Print(DescribeBox(box));
    return 0;
  }
  if (verb == L"wait-box") {
    DWORD start = GetTickCount();
    for (;;) {
      auto boxes = MessageBoxes(skip);
      for (HWND box : boxes) {
        // Without an argument, any box that is not skipped matches; otherwise a box matches whose
        // caption is args[0]. Polled every 50 ms until the timeout.
        if (args.empty() || FindByCaption(args[0]) == box || WindowText(box) == args[0]) {
          Print(DescribeBox(box));
          return 0;
        }
      }
      if (static_cast<int>(GetTickCount() - start) >= timeoutMs) {
        Print("{\"box\":null}");
        return 1;
      }
      Sleep(50);
    }
  }
  if (verb == L"press-box" && args.size() >= 2) {
    // press-box BOX_HANDLE BUTTON_ID
    HWND box = reinterpret_cast<HWND>(static_cast<UINT_PTR>(_wcstoui64(args[0].c_str(), nullptr, 10)));
    // The handle comes from the output of boxes or wait-box. A box already closed prints
    // {"pressed":false} with status 1.
    if (!IsWindow(box)) {
      Print("{\"pressed\":false}");
      return 1;
    }
    int id = ToInt(args[1]);
    // The same WM_COMMAND a dialog gets from a pressed button: its id, BN_CLICKED and the button's
    // handle. It is posted, so the driver does not wait while the box closes.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    Print("{\"pressed\":true}");
    return 0;
  }

  if (verb == L"browse-folder" && args.size() >= 2) {
    // browse-folder TITLE PATH|--cancel|--ok: answers the folder browser
    // (--ok: with what it shows selected).
    HWND browser = WaitForBrowser(args[0], timeoutMs);
    if (!browser) {
      Print("{\"found\":false}");
      return 1;
    }
    if (args[1] == L"--cancel" || args[1] == L"--ok") {
      // The answer is given as the dialog's IDOK or IDCANCEL command.
      PostMessageW(browser, WM_COMMAND, args[1] == L"--ok" ? IDOK : IDCANCEL, 0);
    } else {
      const std::wstring& path = args[1];
      // The path and its NUL are copied into the browser's process, because the selection message
      // takes a pointer to a path string there. The message is sent and waited for, so the
      // selection is in place before OK is posted.
      RemoteBuffer remote(browser, (path.size() + 1) * sizeof(wchar_t));
      remote.Write(0, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
      SendWaiting(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote.at(0)));
      PostMessageW(browser, WM_COMMAND, IDOK, 0);
    }
    // answered is always true. closed tells whether the browser window went away within the
    // timeout.
    const DWORD start = GetTickCount();
    while (IsWindow(browser) && static_cast<int>(GetTickCount() - start) < timeoutMs) Sleep(50);
    Print("{\"answered\":true,\"closed\":" + Json(!IsWindow(browser)) + "}");
    return 0;
  }
  if (verb == L"make-shortcut" && args.size() == 2) return MakeShortcut(args[0], args[1]);
  if (verb == L"command-args" && args.size() == 1) return CommandArgs(args[0]);
  // Always exits with 0; whether the file could be read is in the printed "read".
  if (verb == L"shortcut" && !args.empty()) {
    PrintShortcut(args[0]);
    return 0;
  }
  if (verb == L"work-area") {
    // The work area of the primary monitor.
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    char text[128];
    snprintf(text, sizeof text, "{\"rect\":[%ld,%ld,%ld,%ld]}", area.left, area.top, area.right, area.bottom);
    Print(text);
    return 0;
  }

  // Every verb from here on takes a caption as its first argument.
  if (args.empty()) return Usage();
  // Exits 0 once no window has the caption, including when none had it to begin with; 1 if one
  // remains at the timeout.
  if (verb == L"gone") {
    DWORD start = GetTickCount();
    while (FindByCaption(args[0])) {
      if (static_cast<int>(GetTickCount() - start) >= timeoutMs) {
        Print("{\"gone\":false}");
        return 1;
      }
      Sleep(50);
    }
    Print("{\"gone\":true}");
    return 0;
  }
  // state looks once and answers at once. Every other verb waits for the window up to the timeout.
  HWND window = verb == L"state" ? FindByCaption(args[0]) : WaitForCaption(args[0], timeoutMs);
  if (!window) {
    Print("{\"found\":false}");
    return 1;
  }
  if (verb == L"find" || verb == L"state") {
    Print(WindowState(window));
    return 0;
  }
  if (verb == L"close") {
    // closed only says the message was posted, not that the window went away.
    PostMessageW(window, WM_CLOSE, 0, 0);
    Print("{\"closed\":true}");
    return 0;
  }
  if (verb == L"text" && args.size() >= 2) {
    // The control id goes through ToInt, so it can also be given in hex.
    HWND control = GetDlgItem(window, ToInt(args[1]));
    if (!control) {
      Print("{\"control\":null}");
      return 1;
    }
    Print("{\"text\":" + Json(WindowText(control)) + ",\"visible\":" + Json(IsWindowVisible(control) != FALSE) +
          ",\"enabled\":" + Json(IsWindowEnabled(control) != FALSE) + ",\"class\":" + Json(ClassName(control)) + "}");
    return 0;
  }
  if (verb == L"settext" && args.size() >= 3) {
    HWND control = GetDlgItem(window, ToInt(args[1]));
    DWORD_PTR result = 0;
    // WM_SETTEXT's string is carried across processes by the system, so no remote buffer is
    // needed. "set" is printed as true whatever the result.
    SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(args[2].c_str()), SMTO_ABORTIFHUNG,
                        5000, &result);
    Print("{\"set\":true}");
    return 0;
  }
  if (verb == L"click" && args.size() >= 2) {
    int id = ToInt(args[1]);
    // Posted to the window, not to the button, so the button's own state does not change; press,
    // below, clicks the control itself and toggles a check box.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    Print("{\"clicked\":true}");
    return 0;
  }
  if (verb == L"press" && args.size() >= 2) {
    // press CAPTION ID: a button pressed as by the mouse (a check box toggles).
    PostMessageW(GetDlgItem(window, ToInt(args[1])), BM_CLICK, 0, 0);
    Print("{\"pressed\":true}");
    return 0;
  }
  if (verb == L"post-control" && args.size() >= 5) {
    // post-control CAPTION ID MESSAGE WPARAM LPARAM: to a child control.
    PostMessageW(GetDlgItem(window, ToInt(args[1])), ToInt(args[2]), ToInt(args[3]), ToInt(args[4]));
    Print("{\"posted\":true}");
    return 0;
  }
  if (verb == L"watch" && args.size() >= 2) {
    // watch CAPTION ID [--until TEXT]: prints every new text of the control
    // until it shows TEXT or the time-out passes.
    HWND control = GetDlgItem(window, ToInt(args[1]));
    std::wstring until = args.size() >= 4 && args[2] == L"--until" ? args[3] : L"";
    std::wstring last;
    bool first = true;
    DWORD start = GetTickCount();
    // The text is read every 10 ms until the timeout or until the control is destroyed. The first
    // text is always printed, and t is milliseconds since the start.
    while (static_cast<int>(GetTickCount() - start) < timeoutMs && IsWindow(control)) {
      std::wstring now = WindowText(control);
      if (first || now != last) {
        Print("{\"t\":" + std::to_string(GetTickCount() - start) + ",\"text\":" + Json(now) + "}");
        last = now;
        first = false;
        // Status 0 when the awaited text appears. Otherwise the function runs to the timeout and
        // exits 1 if an awaited text was given.
        if (!until.empty() && now == until) return 0;
      }
      Sleep(10);
    }
    return until.empty() ? 0 : 1;
  }
  if (verb == L"selection" && args.size() >= 2) {
    DWORD_PTR packed = 0;
    // The start is in the low word and the end in the high word of the result, so positions above
    // 65535 come out cut.
    SendMessageTimeoutW(GetDlgItem(window, ToInt(args[1])), EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &packed);
    Print("{\"start\":" + std::to_string(LOWORD(packed)) + ",\"end\":" + std::to_string(HIWORD(packed)) + "}");
    return 0;
  }
  if (verb == L"list" && args.size() >= 2) {
    // list CAPTION ID: a list view's columns, rows and selected row.
    PrintListView(GetDlgItem(window, ToInt(args[1])));
    return 0;
  }
  if (verb == L"click-row" && args.size() >= 3) {
    // click-row CAPTION ID ROW
    const bool clicked = ClickListRow(GetDlgItem(window, ToInt(args[1])), ToInt(args[2]));
    Print("{\"clicked\":" + Json(clicked) + "}");
    return clicked ? 0 : 1;
  }
  if (verb == L"key" && args.size() >= 2) {
    // key CAPTION VK: a real key press to the window.
    PressKey(window, static_cast<WORD>(ToInt(args[1])));
    Print("{\"pressed\":true}");
    return 0;
  }
  if (verb == L"select" && args.size() >= 3) {
    // select CAPTION ID ITEM: a combo box's item chosen as the user does
    // (the selection, then the owner told of the change).
    HWND combo = GetDlgItem(window, ToInt(args[1]));
    // Sent and waited for before the notification is posted, so the owner reads the new selection
    // when it handles the change.
    SendWaiting(combo, CB_SETCURSEL, ToInt(args[2]), 0);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(ToInt(args[1]), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    Print("{\"selected\":true}");
    return 0;
  }
  if (verb == L"checked" && args.size() >= 2) {
    // Only BST_CHECKED counts as checked, so an indeterminate box reads false.
    const LRESULT state = SendWaiting(GetDlgItem(window, ToInt(args[1])), BM_GETCHECK, 0, 0);
    Print("{\"checked\":" + Json(state == BST_CHECKED) + "}");
    return 0;
  }
  if (verb == L"combo" && args.size() >= 2) {
    // combo CAPTION ID: the items and the selected index.
    HWND combo = GetDlgItem(window, ToInt(args[1]));
    std::string items;
    // The count comes with a 10 s limit. Each item's text is then fetched with a plain
    // SendMessageW.
    const int count = static_cast<int>(SendWaiting(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t text[1024] = L"";
      SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      if (!items.empty()) items += ",";
      items += Json(std::wstring(text));
    }
    // CB_GETCURSEL gives -1 when nothing is selected.
    Print("{\"items\":[" + items + "],\"selected\":" +
          std::to_string(static_cast<int>(SendWaiting(combo, CB_GETCURSEL, 0, 0))) + "}");
    return 0;
  }
  if (verb == L"pixels" && args.size() >= 2) {
    // pixels CAPTION ID X Y [X Y]...: colours of the control's client points.
    PrintPixels(GetDlgItem(window, ToInt(args[1])), std::vector<std::wstring>(args.begin() + 2, args.end()));
    return 0;
  }
  if (verb == L"mouse" && args.size() >= 5) {
    // mouse CAPTION ID KIND X Y [DELTA] [--timed]
    const bool timed = args.back() == L"--timed";
    // DELTA is the sixth argument unless that is --timed: "mouse C 5 move 10 20 --timed" gives
    // delta 0 and a timed send.
    const int delta = args.size() >= 6 && args[5] != L"--timed" ? ToInt(args[5]) : 0;
    return MouseMessage(GetDlgItem(window, ToInt(args[1])), args[2], ToInt(args[3]), ToInt(args[4]), delta, timed)
               ? 0
               : Usage();
  }
  if (verb == L"tree" && args.size() >= 2) {
    // tree CAPTION ID: every node of a tree view.
    PrintTree(GetDlgItem(window, ToInt(args[1])));
    return 0;
  }
  if (verb == L"click-node" && args.size() >= 3) {
    // click-node CAPTION ID INDEX
    const bool clicked = ClickTreeNode(GetDlgItem(window, ToInt(args[1])), ToInt(args[2]));
    Print("{\"clicked\":" + Json(clicked) + "}");
    return clicked ? 0 : 1;
  }
  if (verb == L"resize" && args.size() >= 3) {
    // resize CAPTION WIDTH HEIGHT: the window's outer size.
    SetWindowPos(window, nullptr, 0, 0, ToInt(args[1]), ToInt(args[2]), SWP_NOMOVE | SWP_NOZORDER);
    Print("{\"resized\":true}");
    return 0;
  }
  if (verb == L"post-until-tree" && args.size() >= 6) {
    // post-until-tree CAPTION MESSAGE WPARAM LPARAM TARGET TREE_ID
    return TimeUntilTree(window, ToInt(args[1]), ToInt(args[2]), ToInt(args[3]), args[4], ToInt(args[5]),
                         timeoutMs);
  }
  // Only direct children, in window order; controls inside a child window are not listed.
  if (verb == L"children") {
    // Every child window: id, class, text, visibility.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      Print("{\"id\":" + std::to_string(GetDlgCtrlID(child)) + ",\"class\":" + Json(ClassName(child)) +
            ",\"text\":" + Json(WindowText(child)) + ",\"visible\":" + Json(IsWindowVisible(child) != FALSE) + "}");
    }
    return 0;
  }
  if (verb == L"post" && args.size() >= 4) {
    // The message number and both parameters go through ToInt, so they can be written in hex.
    PostMessageW(window, ToInt(args[1]), ToInt(args[2]), ToInt(args[3]));
    Print("{\"posted\":true}");
    return 0;
  }
  if (verb == L"counts") {
    // The handles and threads of the window's process.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // -1, a handle table that cannot be read, is printed as null.
    const long long handles = HandleCount(pid);
    int threads = 0;
    // The snapshot holds every thread in the system; only those of the window's process are
    // counted.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
      if (entry.th32OwnerProcessID == pid) ++threads;
    }
    CloseHandle(snapshot);
    Print("{\"handles\":" + (handles >= 0 ? std::to_string(handles) : std::string("null")) +
          ",\"threads\":" + std::to_string(threads) + "}");
    return 0;
  }
  if (verb == L"copydata") {
    // copydata CAPTION [--text T]... [--repeat N] [--cb N] [--no-nul] [--null-data]
    // Several texts are sent in turn, N messages in all (one per text by default).
    std::vector<std::wstring> texts;
    bool nul = true, nullData = false;
    long long cb = -1, repeat = -1;
    // Options start after the caption. Unknown ones are ignored, and an option lacking its value
    // is skipped.
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == L"--text" && i + 1 < args.size()) {
        texts.push_back(args[++i]);
      } else if (args[i] == L"--repeat" && i + 1 < args.size()) {
        repeat = ToInt(args[++i]);
      } else if (args[i] == L"--cb" && i + 1 < args.size()) {
        cb = ToInt(args[++i]);
      } else if (args[i] == L"--no-nul") {
        nul = false;
      } else if (args[i] == L"--null-data") {
        nullData = true;
      }
    }
    const bool haveText = !texts.empty();
    // Without --text, one empty text is used, so the loop has something to send. It then goes with
    // cbData 0 and no data, unless --cb sets a size.
    if (!haveText) texts.emplace_back();
    BOOL sent = TRUE;
    // With --text a --text b --repeat 5 the order is a, b, a, b, a. --repeat 0 sends nothing and
    // still reports sent true.
    const long long count = repeat >= 0 ? repeat : static_cast<long long>(texts.size());
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (long long n = 0; n < count && sent; ++n) {
      const std::wstring& text = texts[n % texts.size()];
      // A text of "ab" with its NUL is 3 characters, so cbData is 6 bytes. --cb replaces that
      // number whatever the buffer holds.
      std::vector<wchar_t> buffer(text.begin(), text.end());
      if (nul) buffer.push_back(L'\0');
      COPYDATASTRUCT data{};
      data.cbData = cb >= 0 ? static_cast<DWORD>(cb) : haveText ? static_cast<DWORD>(buffer.size() * 2) : 0;
      data.lpData = nullData || !haveText ? nullptr : buffer.data();
      DWORD_PTR result = 0;
      // No abort on a hung receiver. Each send may take at least 120 s, or the --timeout if
      // longer, and the loop stops at the first send that fails.
      sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), 0,
                                 static_cast<UINT>(std::max(timeoutMs, 120000)), &result);
    }
    // How long the receiver took to handle them (an open command loads the file in it).
    Print("{\"sent\":" + Json(sent != FALSE) + ",\"ms\":" + std::to_string(MillisecondsSince(start)) + "}");
    return sent ? 0 : 1;
  }
  // An unknown verb, or a known one with too few arguments, ends here with the usage line and
  // status 2.
  return Usage();
}
