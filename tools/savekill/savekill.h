// Proof tool for the program's saves: a saver process writes the document and
// the configuration over and over with the program's own save code, and a
// killer ends it at random moments (SIGKILL on Linux, TerminateProcess on
// Windows) and then checks that each file is one whole save, old or new.
#pragma once

#include <cstdint>
#include <vector>

#include "common/text.h"

namespace tramsel::savekill {

// Saves generation after generation into folder, for ever: the document
// "job.3b" first, then the configuration "Vorlane.cfg", as the program's save
// button does. Generations alternate between two contents of some 100 kB.
[[noreturn]] void RunSaver(const Text& folder);

// One kill: starts the saver on folder, lets it run delayMs, ends it at once
// and waits until it is gone. Per platform.
void StartAndKillSaver(const Text& folder, int delayMs);

// Runs `rounds` kills with delays drawn from [minMs, maxMs] and checks the
// files after each; prints the figures. Exit status: 0 when every file was
// whole after every kill.
int RunKiller(const Text& folder, int rounds, int minMs, int maxMs, uint32_t seed);

// The command line, without the program's name.
int Main(const std::vector<Text>& args);

}  // namespace tramsel::savekill
