#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "cli/MemoryReserve.h"
#include "runtime/OwnStackCall.h"
#include "runtime/StandardDescriptors.h"
#include "timing/TickCounter.h"

namespace {

// Never a valid descriptor: a write to it fails with EBADF.
constexpr int kNoDescriptor = -1;

// Whether SIGPIPE would end this process, as it was started: not where the caller ignores or blocks it,
// which asks for write errors instead.
bool SigpipeEndsTheProcess() {
  struct sigaction action {};
  sigset_t blocked;
  return ::sigaction(SIGPIPE, nullptr, &action) == 0 && action.sa_handler == SIG_DFL &&
         ::sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGPIPE) == 0;
}

// The stack the command is given where the main thread's is smaller (ulimit -s 16): the run's own calls
// (a thread's start resolving its symbols, the formatting) need a few tens of kilobytes of it.
constexpr std::size_t kCommandStack = std::size_t{1} << 20;

// Written as it stands, with nothing allocated.
int OutOfMemory() {
  constexpr char kOutOfMemory[] = "vellomar-cli: Out of memory.\n";
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kOutOfMemory, sizeof kOutOfMemory - 1);
  return 1;
}

int RunWithReserve(int argc, char** argv, const vellomar::ClosedStandardDescriptors& closed) {
  const bool quietOnClosedPipe = SigpipeEndsTheProcess();
  // A reader that goes away gives EPIPE rather than SIGPIPE at once, so that the terminal is restored
  // first; the run then ends by SIGPIPE all the same.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const char* term = std::getenv("TERM");
  vellomar::CliStreams streams{closed.out ? kNoDescriptor : STDOUT_FILENO, STDERR_FILENO,
                               ::isatty(STDERR_FILENO) == 1, !closed.out && ::isatty(STDOUT_FILENO) == 1};
  streams.dumbTerminal = term != nullptr && std::strcmp(term, "dumb") == 0;
  streams.quietOnClosedPipe = quietOnClosedPipe;
  return vellomar::RunCli(args, streams, vellomar::SystemTickCounter());
}

int RunCommand(int argc, char** argv) {
  // Descriptor 1 is reopened on /dev/null all the same, so that nothing opened later takes its number; but
  // the run writes to no descriptor at all then, and so fails with EBADF, as coreutils do ("seq 3 >&-").
  const vellomar::ClosedStandardDescriptors closed = vellomar::OpenClosedStandardDescriptors();
  if (!vellomar::ReserveMemoryForReporting()) {
    return OutOfMemory();  // no heap at all: not even the error line could be made
  }
  try {
    return RunWithReserve(argc, argv, closed);
  } catch (const std::bad_alloc&) {
    // The arguments' copy and their parsing come before the run's own report of a failed allocation.
    return OutOfMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  // The thread takes the signals, so the handlers run where the run does, as they do on the main thread.
  if (!vellomar::RaiseDefaultThreadStack(kCommandStack) ||
      vellomar::RunOnOwnStack(kCommandStack, vellomar::SignalsTakenBy::kCall,
                              [&] { status = RunCommand(argc, argv); }) != 0) {
    status = RunCommand(argc, argv);
  }
  if (status == vellomar::kExitReaderGone) {
    std::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
  }
  return status;
}
