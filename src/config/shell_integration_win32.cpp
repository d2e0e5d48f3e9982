/*
 * Creates and removes the program's shortcuts through the shell link COM object, wires the .3b
 * association to the Windows registry and opens the folder browser for the linked folder. Every
 * function that touches COM holds a ComScope for exactly its own run. The association functions
 * build a WindowsClassesRegistry and pass it to the general rules in system_settings, which choose
 * every write and delete; the class only turns a hive and key into a root and a subkey path. A
 * shortcut counts as this copy's only when IsThisCopy matches its target against exePath.
 */
#include "config/shell_integration_win32.h"

#include <shobjidl.h>

#include <string>

#include "common/wide_text_win32.h"
#include "config/system_settings.h"

namespace tramsel {

namespace {

// COM for the calling thread for the length of one shell action.
class ComScope {
 public:
  // The result is kept so that only a successful start is balanced; S_FALSE (COM already started
  // on this thread) counts as success and still needs its own CoUninitialize.
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

class WindowsClassesRegistry final : public ShellRegistry {
 public:
  bool WriteClassesValue(const ClassesWrite& write, ClassesHive hive) override {
    HKEY key = nullptr;
    if (RegCreateKeyExW(Root(hive), Wide(Path(hive, write.key)), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    // The size in bytes includes the terminating null: a value of 3 characters gives (3 + 1) * 2 =
    // 8 bytes.
    const DWORD bytes = static_cast<DWORD>((write.value.size() + 1) * sizeof(char16_t));
    // REG_EXPAND_SZ lets the shell expand environment variables in an icon path or command when it
    // reads them.
    const LSTATUS set = RegSetValueExW(key, nullptr, 0, write.expandable ? REG_EXPAND_SZ : REG_SZ,
                                       reinterpret_cast<const BYTE*>(write.value.c_str()), bytes);
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
  }

  std::optional<Text> ReadClassesValue(const Text& key, ClassesHive hive) override {
    // The stored value as it is, without expanding it.
    const Text path = Path(hive, key);
    // A first call with no buffer only reports the size in bytes, terminator included; the buffer
    // gets one character more than that.
    DWORD bytes = 0;
    constexpr DWORD kStrings = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    if (RegGetValueW(Root(hive), Wide(path), nullptr, kStrings, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(Root(hive), Wide(path), nullptr, kStrings, nullptr, value.data(), &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // Taking c_str stops at the first null, so the spare characters at the end are dropped.
    return FromWide(value.c_str());
  }

  void DeleteClassesKey(const Text& key, ClassesHive hive) override {
    // Deletes the key with all its subkeys; the status is ignored, as ShellRegistry allows.
    RegDeleteTreeW(Root(hive), Wide(Path(hive, key)));
  }

  void NotifyAssociationChanged() override {
    // The first notice makes the shell reload associations, the second refreshes the icons it
    // shows.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    SHChangeNotify(SHCNE_UPDATEIMAGE, SHCNF_DWORD, nullptr, nullptr);
  }

 private:
  static HKEY Root(ClassesHive hive) {
    return hive == ClassesHive::UserClasses ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
  }
  static Text Path(ClassesHive hive, const Text& key) {
    // For example ".3b" becomes "Software\Classes\.3b" under HKEY_CURRENT_USER, or plain ".3b"
    // under HKEY_CLASSES_ROOT.
    return hive == ClassesHive::UserClasses ? u"Software\\Classes\\" + key : key;
  }
};

// Selects the current linked folder when the browser opens, so that "确定"
// at once keeps it.
int CALLBACK SelectCurrentFolder(HWND browser, UINT message, LPARAM, LPARAM current) {
  // `current` is the path pointer passed in BROWSEINFOW.lParam, or 0 when there is none; TRUE
  // marks it as a path, not an item list.
  if (message == BFFM_INITIALIZED && current) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, current);
  return 0;
}

}  // namespace

Text ShortcutPath(int folderId) {
  wchar_t folder[MAX_PATH] = L"";
  // FALSE: the folder is never created, so a missing one yields an empty path.
  if (!SHGetSpecialFolderPathW(nullptr, folder, folderId, FALSE)) return {};
  return FromWide(folder) + Text(kShortcutFileName);
}

// Every failure (no folder, no link object, no IPersistFile, a refused save) ends in the same
// message; only Save's result decides success.
bool createShortcut(int folderId, const Text& exePath, OperatorUi& ui) {
  const Text path = ShortcutPath(folderId);
  bool saved = false;
  if (!path.empty()) {
    // Declared before the link so that COM is shut down only after both interfaces are released.
    ComScope com;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
      link->SetPath(Wide(exePath));
      link->SetDescription(Wide(Text(kShortcutDescription)));
      IPersistFile* file = nullptr;
      if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        saved = SUCCEEDED(file->Save(Wide(path), TRUE));
        file->Release();
      }
      link->Release();
    }
  }
  if (!saved) {
    ui.ShowCaptionedMessage(u"创建失败", u"快捷方式创建失败!\r\n无法写入:" + (path.empty() ? Text(u"(未知文件夹)") : path));
  }
  return saved;
}

void removeStartupShortcut() {
  const Text path = ShortcutPath(CSIDL_STARTUP);
  if (!path.empty()) DeleteFileW(Wide(path));
}

Text ShortcutTarget(const Text& path) {
  ComScope com;
  Text target;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      // 32768 characters holds the longest path Windows allows.
      std::wstring buffer(32768, L'\0');
      // GetPath answers S_FALSE when the link has no file-system path, so only S_OK gives a
      // target.
      if (SUCCEEDED(file->Load(Wide(path), STGM_READ)) &&
          link->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, 0) == S_OK) {
        target = FromWide(buffer.c_str());
      }
      file->Release();
    }
    link->Release();
  }
  return target;
}

bool StartupShortcutStartsThisCopy(const Text& exePath) {
  const Text path = ShortcutPath(CSIDL_STARTUP);
  // The shortcut is loaded only when the file exists; the checks run left to right.
  return !path.empty() && GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES &&
         IsThisCopy(ShortcutTarget(path), exePath);
}

void RemoveShortcutsOfThisCopy(const Text& exePath) {
  for (const int folderId : {CSIDL_DESKTOP, CSIDL_STARTUP}) {
    const Text path = ShortcutPath(folderId);
    if (path.empty() || !IsThisCopy(ShortcutTarget(path), exePath)) continue;
    // The shell is told only of a shortcut that was really deleted.
    if (DeleteFileW(Wide(path))) SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, Wide(path), nullptr);
  }
}

bool registerFileAssociation(const Text& appFolder, const Text& exePath, OperatorUi& ui) {
  WindowsClassesRegistry registry;
  return RegisterFileAssociation(registry, appFolder, exePath, ui);
}

void removeFileAssociationOfThisCopy(const Text& exePath) {
  WindowsClassesRegistry registry;
  RemoveFileAssociationOfThisCopy(registry, exePath);
}

Text BrowseForLinkedFolder(HWND owner, const Text& current) {
  ComScope com;
  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.lpszTitle = L"选择联动目录";
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  browse.lpfn = SelectCurrentFolder;
  // The pointer stays valid because `current` outlives the modal browser call.
  browse.lParam = current.empty() ? 0 : reinterpret_cast<LPARAM>(current.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (!chosen) return {};
  wchar_t path[MAX_PATH] = L"";
  const bool hasPath = SHGetPathFromIDListW(chosen, path);
  // The item list is freed whether or not it had a file-system path.
  CoTaskMemFree(chosen);
  return hasPath ? FromWide(path) : Text();
}

}  // namespace tramsel
