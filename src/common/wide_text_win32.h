// Held text as the wide strings of the Win32 calls: both are UTF-16.
#pragma once

#include "common/text.h"

namespace tramsel {

inline const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace tramsel
