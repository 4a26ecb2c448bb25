#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "timing/TickCounter.h"

int main(int argc, char** argv) {
  // A reader that goes away must give a reported write error (EPIPE), not a silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const vellomar::CliStreams streams{STDOUT_FILENO, STDERR_FILENO, ::isatty(STDERR_FILENO) == 1,
                                     ::isatty(STDOUT_FILENO) == 1};
  return vellomar::RunCli(args, streams, vellomar::SystemTickCounter());
}
