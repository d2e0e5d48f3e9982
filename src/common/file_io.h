// Whole-file reads and writes. Paths are held text; on Linux they are taken
// as UTF-8 file names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"
#include "common/text_codec.h"

namespace tramsel {

// A file read from its start, letting others read and write it meanwhile.
class FileReader {
 public:
  explicit FileReader(const Text& path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // False when the file could not be opened (or is a folder).
  bool opened() const { return opened_; }
  // Its size when it was opened; others may change it since.
  uint64_t size() const { return size_; }
  // The next bytes, at most `capacity` of them; 0 at the end of the file,
  // nothing when it cannot be read.
  std::optional<size_t> Read(char* buffer, size_t capacity);

 private:
  bool opened_ = false;
  uint64_t size_ = 0;
  intptr_t handle_ = 0;  // the system's handle of the open file
};

// Reads every byte of the file; nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const Text& path);

// Reads a text file as the program takes files in: the bytes up to the first
// zero byte, decoded. Nothing when it cannot be opened or read.
std::optional<Text> ReadTextFile(const Text& path, const TextCodec& codec);

bool FileExists(const Text& path);

// Writes the bytes to a new file beside the target and then puts it in the
// target's place in one step, so that a crash or a full disk part-way leaves
// the old file whole. False, with the old file untouched, on any failure.
bool ReplaceFileContents(const Text& path, std::string_view bytes);

}  // namespace tramsel
