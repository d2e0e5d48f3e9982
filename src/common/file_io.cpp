#include "common/file_io.h"

namespace tramsel {

std::optional<std::string> ReadWholeFile(const Text& path) {
  FileReader file(path);
  if (!file.opened()) return std::nullopt;
  std::string bytes;
  bytes.reserve(file.size());
  char buffer[65536];
  for (;;) {
    const std::optional<size_t> got = file.Read(buffer, sizeof buffer);
    if (!got) return std::nullopt;
    if (*got == 0) return bytes;
    bytes.append(buffer, *got);
  }
}

std::optional<Text> ReadTextFile(const Text& path, const TextCodec& codec) {
  FileReader file(path);
  if (!file.opened()) return std::nullopt;
  // Never more characters than bytes; room never written takes no memory.
  Text text;
  text.reserve(file.size());
  // Read and decoded a piece at a time, each cut after a line break, so that
  // the whole file's bytes and its text are never held together.
  constexpr size_t kPiece = 1 << 20;
  std::string pending;
  for (;;) {
    const size_t held = pending.size();
    pending.resize(held + kPiece);
    const std::optional<size_t> got = file.Read(pending.data() + held, kPiece);
    if (!got) return std::nullopt;
    pending.resize(held + *got);
    const size_t zero = pending.find('\0', held);
    if (*got == 0 || zero != std::string::npos) {
      codec.DecodeAppend(std::string_view(pending).substr(0, zero), text);
      return text;
    }
    const size_t ready = DecodableLength(pending);
    codec.DecodeAppend(std::string_view(pending).substr(0, ready), text);
    pending.erase(0, ready);
  }
}

}  // namespace tramsel
