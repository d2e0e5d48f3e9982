// Held text to and from the Windows API's wide strings (both UTF-16).
#pragma once

#include <windows.h>

#include "common/text.h"

namespace tramsel {

inline const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline Text FromWide(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

// A window's whole text.
inline Text WindowTextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring buffer(length + 1, L'\0');
  const int got = GetWindowTextW(window, buffer.data(), length + 1);
  return Text(reinterpret_cast<const char16_t*>(buffer.c_str()), got);
}

}  // namespace tramsel
