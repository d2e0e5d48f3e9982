/*
 * Linux side of the kill test: each round forks a child that runs this same executable again with
 * "save" and the folder, sleeps the delay, sends SIGKILL and reaps the child. main converts argv
 * to Text for Main.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "savekill/savekill.h"

namespace tramsel::savekill {

void StartAndKillSaver(const Text& folder, int delayMs) {
  const std::string path = ToUtf8(folder);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (child == 0) {
    execl("/proc/self/exe", "savekill", "save", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  usleep(static_cast<useconds_t>(delayMs) * 1000);
  kill(child, SIGKILL);
  int status = 0;
  // Retries until the killed child is reaped, so its files are final before they are checked.
  while (waitpid(child, &status, 0) < 0) {
  }
}

}  // namespace tramsel::savekill

int main(int argc, char** argv) {
  std::vector<tramsel::Text> args;
  for (int i = 1; i < argc; ++i) args.push_back(tramsel::FromUtf8(argv[i]));
  return tramsel::savekill::Main(args);
}
