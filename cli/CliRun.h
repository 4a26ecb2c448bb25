#pragma once

#include <string>
#include <vector>

#include "timing/TickCounter.h"

namespace vellomar {

// Where a run of the command line writes, and whether standard error gets a progress bar.
struct CliStreams {
  int out;
  int err;
  bool progressBar;
};

// One whole run of vellomar-cli for the arguments after the program name; returns the exit status:
// 0 done, 1 out of memory or a failed output, 2 an invalid count or a usage error. The result text and
// a newline go to streams.out in one piece; the time text is the last line on streams.err.
int RunCli(const std::vector<std::string>& args, const CliStreams& streams, TickCounter& counter);

}  // namespace vellomar
