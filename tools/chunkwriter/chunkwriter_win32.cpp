// Test tool: writes a file the way a CAM program may, in several chunks with
// pauses between them, holding the file open throughout.
//   chunkwriter TARGET PAUSE_MS CHUNK_FILE...
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool ReadAll(const wchar_t* path, std::string& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const DWORD pauseMs = static_cast<DWORD>(_wtoi(argv[2]));
  std::vector<std::string> chunks(argc - 3);
  for (int i = 3; i < argc; ++i) {
    if (!ReadAll(argv[i], chunks[i - 3])) return 1;
  }
  HANDLE target = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) return 1;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0) Sleep(pauseMs);
    DWORD written = 0;
    if (!WriteFile(target, chunks[i].data(), static_cast<DWORD>(chunks[i].size()), &written, nullptr)) return 1;
    FlushFileBuffers(target);
  }
  CloseHandle(target);
  return 0;
}
