#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// The CPU time of this process so far, every thread's included, and its peak resident memory (getrusage).
struct ProcessUsage {
  double userSeconds = 0;
  double systemSeconds = 0;
  std::int64_t peakResidentBytes = 0;
};
ProcessUsage CurrentProcessUsage();

// The operating system's name and release as uname gives them ("Linux 6.1.0-13-amd64"), or "" where it
// cannot say.
std::string OperatingSystemName();

}  // namespace vellomar
