// A CH341PT.DLL for the tests to plant where only a careless library search
// would find it (the current folder, PATH). Loading it leaves the file named
// by TRAMSEL_PLANTED_MARKER, so a test sees whether anyone loaded it.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t marker[1024];
    const DWORD length = GetEnvironmentVariableW(L"TRAMSEL_PLANTED_MARKER", marker, 1024);
    if (length > 0 && length < 1024) {
      HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  }
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI CH341PtNameIsCH341(unsigned char*) { return TRUE; }
