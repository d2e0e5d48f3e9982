/*
 * Implements file access with Win32 calls on UTF-16 paths, keeping the open handle in the reader's
 * integer field. ReplaceFileContents writes a ".tmp" file beside the target, flushes and closes
 * it, moves it over the target, and deletes it on failure.
 */
#include <windows.h>

#include "common/file_io.h"
#include "common/wide_text_win32.h"

namespace tramsel {

FileReader::FileReader(const Text& path) {
  const HANDLE file = CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  // size_ stays 0 when the size cannot be read or is zero, so reservations made from it are then
  // empty.
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) size_ = static_cast<uint64_t>(size.QuadPart);
  opened_ = true;
  handle_ = reinterpret_cast<intptr_t>(file);
}

FileReader::~FileReader() {
  if (opened_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::optional<size_t> FileReader::Read(char* buffer, size_t capacity) {
  DWORD got = 0;
  // ReadFile takes a DWORD count, so one call asks for at most 1 GiB, and callers read on until a
  // call returns 0.
  const DWORD asked = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, asked, &got, nullptr)) return std::nullopt;
  return got;
}

bool FileExists(const Text& path) {
  DWORD attributes = GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReplaceFileContents(const Text& path, std::string_view bytes) {
  const Text temporary = path + u".tmp";
  // Share mode 0 keeps others from opening the temporary while it is written, and CREATE_ALWAYS
  // empties any leftover one.
  HANDLE file = CreateFileW(Wide(temporary), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    DWORD piece = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    // A short write counts as a failure rather than being retried.
    ok = WriteFile(file, bytes.data(), piece, &written, nullptr) && written == piece;
    bytes.remove_prefix(written);
  }
  ok = ok && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  if (ok) {
    // With write-through, the move returns only once it has reached the disk.
    ok = MoveFileExW(Wide(temporary), Wide(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!ok) DeleteFileW(Wide(temporary));
  return ok;
}

}  // namespace tramsel
