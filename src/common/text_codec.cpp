/*
 * Byte helpers: one cuts input at its first zero byte, the other measures the prefix ending at the
 * last line break.
 */
#include "common/text_codec.h"

namespace tramsel {

std::string_view UpToFirstZero(std::string_view bytes) {
  size_t zero = bytes.find('\0');
  return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

size_t DecodableLength(std::string_view bytes) {
  const size_t last = bytes.find_last_of("\r\n");
  return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace tramsel
