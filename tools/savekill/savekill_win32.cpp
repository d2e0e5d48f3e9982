/*
 * Windows side of the kill test: each round starts this same executable with "save" and the
 * folder, sleeps the delay, ends it with TerminateProcess and waits for it to be gone. wmain
 * converts the wide argv to Text for Main.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/program_folder_win32.h"
#include "common/wide_text_win32.h"
#include "savekill/savekill.h"

namespace tramsel::savekill {

void StartAndKillSaver(const Text& folder, int delayMs) {
  const Text self = ProgramPath();
  std::wstring command = L"\"" + std::wstring(Wide(self)) + L"\" save \"" + Wide(folder) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets the string's own writable buffer
  // rather than a constant.
  if (!CreateProcessW(Wide(self), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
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
  for (int i = 1; i < argc; ++i) args.push_back(tramsel::FromWide(argv[i]));
  return tramsel::savekill::Main(args);
}
