#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "savekill/savekill.h"

namespace tramsel::savekill {

void StartAndKillSaver(const Text& folder, int delayMs) {
  wchar_t self[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring command = L"\"" + std::wstring(self, length) + L"\" save \"" +
                         reinterpret_cast<const wchar_t*>(folder.c_str()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "CreateProcess failed: %lu\n", GetLastError());
    std::exit(2);
  }
  Sleep(static_cast<DWORD>(delayMs));
  TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace tramsel::savekill

int wmain(int argc, wchar_t** argv) {
  std::vector<tramsel::Text> args;
  for (int i = 1; i < argc; ++i) args.push_back(reinterpret_cast<const char16_t*>(argv[i]));
  return tramsel::savekill::Main(args);
}
