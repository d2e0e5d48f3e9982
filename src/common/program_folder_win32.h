// The running program's folder, and where it lets libraries be loaded from.
#pragma once

#include "common/text.h"

namespace tramsel {

// The running program's full path, read whole however deep it lies.
Text ProgramPath();

// The folder of the running program, without a trailing backslash.
Text ProgramFolder();

// Lets libraries load only from the system folder, the program's folder and
// its lib folder: never from the current folder (which the file dialogs move
// to wherever the operator browsed) nor from PATH. Called first thing at start.
void RestrictLibrarySearch(const Text& programFolder);

}  // namespace tramsel
