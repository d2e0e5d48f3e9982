#include "config/shell_integration_win32.h"

#include <shobjidl.h>

#include "common/wide_text_win32.h"
#include "config/system_settings.h"

namespace tramsel {

namespace {

// COM for the calling thread for the length of one shell action.
class ComScope {
 public:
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
  bool WriteClassesValue(const ClassesWrite& write, bool userClasses) override {
    HKEY root = userClasses ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
    const Text path = userClasses ? u"Software\\Classes\\" + write.key : write.key;
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, Wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const DWORD bytes = static_cast<DWORD>((write.value.size() + 1) * sizeof(char16_t));
    const LSTATUS set = RegSetValueExW(key, nullptr, 0, write.expandable ? REG_EXPAND_SZ : REG_SZ,
                                       reinterpret_cast<const BYTE*>(write.value.c_str()), bytes);
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
  }

  void NotifyAssociationChanged() override {
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    SHChangeNotify(SHCNE_UPDATEIMAGE, SHCNF_DWORD, nullptr, nullptr);
  }
};

}  // namespace

Text ShortcutPath(int folderId) {
  wchar_t folder[MAX_PATH] = L"";
  if (!SHGetSpecialFolderPathW(nullptr, folder, folderId, FALSE)) return {};
  return FromWide(folder) + Text(kShortcutFileName);
}

bool createShortcut(int folderId, const Text& exePath, OperatorUi& ui) {
  const Text path = ShortcutPath(folderId);
  bool saved = false;
  if (!path.empty()) {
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

bool StartupShortcutExists() {
  const Text path = ShortcutPath(CSIDL_STARTUP);
  return !path.empty() && GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES;
}

bool registerFileAssociation(const Text& appFolder, const Text& exePath, OperatorUi& ui) {
  WindowsClassesRegistry registry;
  return RegisterFileAssociation(registry, appFolder, exePath, ui);
}

Text BrowseForLinkedFolder(HWND owner) {
  ComScope com;
  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.lpszTitle = L"选择联动目录";
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (!chosen) return {};
  wchar_t path[MAX_PATH] = L"";
  const bool hasPath = SHGetPathFromIDListW(chosen, path);
  CoTaskMemFree(chosen);
  return hasPath ? FromWide(path) : Text();
}

}  // namespace tramsel
