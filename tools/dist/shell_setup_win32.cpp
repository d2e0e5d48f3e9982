// The installer's shell actions, made by the program's own code so that they
// are exactly what its settings dialog makes and recognises: the desktop
// shortcut and the .3b association of an installed copy, and their removal
// when that copy is uninstalled.
//
//   tramsel-shell-setup add EXE [--desktop] [--associate] [--silent]
//   tramsel-shell-setup remove EXE
//
// add makes what is asked for the program EXE; a failure shows the program's
// own message (none with --silent) and the exit status is 1. remove deletes
// the desktop and Startup shortcuts and the association's keys that start EXE,
// leaving those of other copies and programs, and tells the shell; exit 0.
// A wrong command line exits 2.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <utility>
#include <vector>

#include "common/window_operator_ui_win32.h"
#include "config/shell_integration_win32.h"

using namespace tramsel;

namespace {

// Holds the messages of one action: an action that worked says nothing here.
class HeldMessages final : public OperatorUi {
 public:
  void ShowMessage(TextView text) override { held.emplace_back(Text(), Text(text)); }
  void ShowCaptionedMessage(TextView caption, TextView text) override { held.emplace_back(caption, text); }
  bool Ask(TextView, TextView) override { return false; }
  void SetStatusText(TextView) override {}

  std::vector<std::pair<Text, Text>> held;
};

int Add(const Text& exePath, const std::vector<std::wstring>& options) {
  bool desktop = false, associate = false, silent = false;
  for (const std::wstring& option : options) {
    if (option == L"--desktop") {
      desktop = true;
    } else if (option == L"--associate") {
      associate = true;
    } else if (option == L"--silent") {
      silent = true;
    } else {
      return 2;
    }
  }
  const Text appFolder = exePath.substr(0, exePath.rfind(u'\\'));
  const Text appName = u"Tramsel";
  WindowOperatorUi shown(appName);
  bool done = true;
  auto report = [&](bool worked, const HeldMessages& messages) {
    if (worked) return;
    done = false;
    if (silent) return;
    for (const auto& [caption, text] : messages.held) shown.ShowCaptionedMessage(caption, text);
  };
  if (desktop) {
    HeldMessages messages;
    report(createShortcut(CSIDL_DESKTOP, exePath, messages), messages);
  }
  if (associate) {
    HeldMessages messages;
    report(registerFileAssociation(appFolder, exePath, messages), messages);
  }
  return done ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring verb = argv[1];
  const Text exePath = reinterpret_cast<const char16_t*>(argv[2]);
  if (verb == L"add") return Add(exePath, std::vector<std::wstring>(argv + 3, argv + argc));
  if (verb == L"remove" && argc == 3) {
    RemoveShortcutsOfThisCopy(exePath);
    removeFileAssociationOfThisCopy(exePath);
    return 0;
  }
  return 2;
}
