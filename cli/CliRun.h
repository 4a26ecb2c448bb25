#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "timing/TickCounter.h"

namespace vellomar {

// Where a run of the command line writes, and what those descriptors are: standard error gets a progress
// bar and escaped error lines only when it is a terminal, and --stream draws no bar when the digits go to
// a terminal themselves.
struct CliStreams {
  int out;
  int err;
  bool errIsTerminal;
  bool outIsTerminal = false;
  // TERM=dumb: a terminal that takes no escape sequences, so no bar.
  bool dumbTerminal = false;
  // A reader that went away (EPIPE) ends the run quietly with kExitReaderGone, as a process that SIGPIPE
  // ends; false where the caller ignores SIGPIPE, which then is a write error reported as such.
  bool quietOnClosedPipe = false;
};

// Ways for a test to reach inside a run.
struct CliHooks {
  // Called with the result text after the computation, before it is written and checked, so that a test
  // can hand --verify a wrong digit.
  std::function<void(std::string& resultText)> afterComputation;
};

// One whole run of vellomar-cli for the arguments after the program name; returns the exit status:
// 0 done, 1 out of memory or a failed output, 2 an invalid count or a usage error, 3 digits that --verify
// found wrong, kExitReaderGone for a reader that went away (the terminal is restored by then; the caller
// ends the process by SIGPIPE). The result text and a newline go to streams.out, in one piece or with
// --stream at every progress point; the time text is the last line on streams.err.
int RunCli(const std::vector<std::string>& args, const CliStreams& streams, TickCounter& counter,
           const CliHooks& hooks = {});

// The exit status for digits that --verify found wrong.
inline constexpr int kExitVerifyFailed = 3;
// The status a shell shows for a process that SIGPIPE ended.
inline constexpr int kExitReaderGone = 128 + SIGPIPE;

}  // namespace vellomar
