/*
 * Asks the kernel for the process's resource use and the system's name; a failed call yields zeros
 * or an empty string, not an error.
 */
#include "cli/ProcessUsage.h"

#include <sys/resource.h>
#include <sys/utsname.h>

namespace vellomar {

namespace {

double Seconds(const timeval& time) {
  // The microseconds become a fraction: 2 s and 500000 us give 2.5.
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

ProcessUsage CurrentProcessUsage() {
  rusage usage{};
  ProcessUsage result;
  if (::getrusage(RUSAGE_SELF, &usage) == 0) {
    result.userSeconds = Seconds(usage.ru_utime);
    result.systemSeconds = Seconds(usage.ru_stime);
    // Linux gives kilobytes.
    result.peakResidentBytes = std::int64_t{usage.ru_maxrss} * 1024;
  }
  return result;
}

std::string OperatingSystemName() {
  utsname names{};
  if (::uname(&names) != 0) {
    return "";
  }
  return std::string(names.sysname) + " " + names.release;
}

}  // namespace vellomar
