/*
 * Implements file access with POSIX calls, converting paths to UTF-8 first. Reads and writes retry
 * when a signal interrupts them. ReplaceFileContents writes to the target's name plus ".tmp",
 * syncs and closes that file, then renames it over the target, and removes the temporary on any
 * failure.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_io.h"

namespace tramsel {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than offered, so the loop drops what went out and offers the
    // rest.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

FileReader::FileReader(const Text& path) {
  const int fd = ::open(ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  // A folder opens read-only without error, so it is turned away here and opened() stays false.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return;
  }
  opened_ = true;
  size_ = static_cast<uint64_t>(info.st_size);
  handle_ = fd;
}

FileReader::~FileReader() {
  if (opened_) ::close(static_cast<int>(handle_));
}

std::optional<size_t> FileReader::Read(char* buffer, size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, capacity);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

bool FileExists(const Text& path) {
  struct stat info;
  return ::stat(ToUtf8(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool ReplaceFileContents(const Text& path, std::string_view bytes) {
  const std::string target = ToUtf8(path);
  const std::string temporary = target + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close runs even after a failed write or sync, and its own failure also counts.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace tramsel
