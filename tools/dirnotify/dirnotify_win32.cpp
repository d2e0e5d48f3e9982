// Test tool: prints every directory change record the system delivers for a
// folder and its subfolders, one JSON object a line, so that what a platform
// reports for renames, moves, copies and deletions can be measured.
//   dirnotify FOLDER SECONDS [name|dir|size|write]... [buffer=BYTES] [pause=MS]
// Each delivery is one line {"delivery":N,"ms":T,"error":E,"records":[...]},
// each record [ACTION,"NAME"]; T counts from the start, E is the error of a
// read that ended in one (0 otherwise). An overflowed delivery has no
// records. {"ready":true} comes once the first wait is placed. Without kinds
// the filter takes all four. The buffer holds 65536 bytes unless told; a
// pause after each delivery shows what the system keeps between reads.
#include <windows.h>

#include <algorithm>
#include <string>

#include "common/text.h"

namespace {

alignas(DWORD) BYTE buffer[65536];

void Print(const std::string& line) {
  std::string out = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

std::string Json(const std::u16string& text) {
  std::string out = "\"";
  for (char c : tramsel::ToUtf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  DWORD filter = 0, bufferBytes = 65536, pauseMs = 0;
  for (int i = 3; i < argc; ++i) {
    const std::wstring kind = argv[i];
    if (kind == L"name") filter |= FILE_NOTIFY_CHANGE_FILE_NAME;
    if (kind == L"size") filter |= FILE_NOTIFY_CHANGE_SIZE;
    if (kind == L"write") filter |= FILE_NOTIFY_CHANGE_LAST_WRITE;
    if (kind == L"dir") filter |= FILE_NOTIFY_CHANGE_DIR_NAME;
    if (kind.starts_with(L"buffer=")) bufferBytes = std::min<DWORD>(_wtoi(kind.c_str() + 7), sizeof buffer);
    if (kind.starts_with(L"pause=")) pauseMs = _wtoi(kind.c_str() + 6);
  }
  if (filter == 0) {
    filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
             FILE_NOTIFY_CHANGE_LAST_WRITE;
  }
  HANDLE folder = CreateFileW(argv[1], FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return 1;
  OVERLAPPED read{};
  read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG end = start + 1000ull * _wtoi(argv[2]);
  bool first = true;
  for (int delivery = 1;; ++delivery) {
    ResetEvent(read.hEvent);
    if (!ReadDirectoryChangesW(folder, buffer, bufferBytes, TRUE, filter, nullptr, &read, nullptr)) return 1;
    if (first) Print("{\"ready\":true}");
    first = false;
    const ULONGLONG now = GetTickCount64();
    if (now >= end || WaitForSingleObject(read.hEvent, static_cast<DWORD>(end - now)) != WAIT_OBJECT_0) break;
    DWORD bytes = 0;
    const bool got = GetOverlappedResult(folder, &read, &bytes, FALSE);
    std::string line = "{\"delivery\":";
    line += std::to_string(delivery);
    line += ",\"ms\":";
    line += std::to_string(GetTickCount64() - start);
    line += ",\"error\":";
    line += std::to_string(got ? 0 : GetLastError());
    line += ",\"records\":[";
    for (DWORD offset = 0; got && bytes > 0;) {
      const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + offset);
      if (offset > 0) line += ",";
      line += "[";
      line += std::to_string(record->Action);
      line += ",";
      line += Json(std::u16string(reinterpret_cast<const char16_t*>(record->FileName),
                                  record->FileNameLength / sizeof(WCHAR)));
      line += "]";
      if (record->NextEntryOffset == 0) break;
      offset += record->NextEntryOffset;
    }
    Print(line + "]}");
    Sleep(pauseMs);
  }
  CancelIoEx(folder, &read);
  DWORD bytes = 0;
  GetOverlappedResult(folder, &read, &bytes, TRUE);
  CloseHandle(folder);
  return 0;
}
