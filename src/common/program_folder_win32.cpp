#include "common/program_folder_win32.h"

#include <windows.h>

#include <string>

namespace tramsel {

Text ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) return Text(path.begin(), path.begin() + length);
    path.resize(path.size() * 2);
  }
}

Text ProgramFolder() {
  const Text path = ProgramPath();
  const size_t slash = path.find_last_of(u'\\');
  return slash == Text::npos ? Text() : path.substr(0, slash);
}

void RestrictLibrarySearch(const Text& programFolder) {
  // Takes the current folder out of the older search order too, for any
  // load that the default directories below do not cover.
  SetDllDirectoryW(L"");
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
  const std::wstring folder(programFolder.begin(), programFolder.end());
  AddDllDirectory(folder.c_str());
  AddDllDirectory((folder + L"\\lib").c_str());
}

}  // namespace tramsel
