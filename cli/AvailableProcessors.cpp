#include "cli/AvailableProcessors.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string_view>

namespace vellomar {

namespace {

// The first line of a file, empty where it cannot be read.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A whole positive number, 0 for anything else ("max", "-1", "", "12x").
std::int64_t PositiveNumber(std::string_view text) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  return std::stoll(std::string(text));
}

// Processors for a quota per period, rounded up; 0 without a quota.
int Processors(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) {
    return 0;
  }
  return static_cast<int>(std::min<std::int64_t>((quota + period - 1) / period, 1 << 20));
}

// v2: "max 100000" (no quota) or "150000 100000".
int CpuMaxLimit(const std::string& folder) {
  const std::string line = FirstLine(folder + "/cpu.max");
  const std::size_t blank = line.find(' ');
  if (blank == std::string::npos) {
    return 0;
  }
  return Processors(PositiveNumber(std::string_view(line).substr(0, blank)),
                    PositiveNumber(std::string_view(line).substr(blank + 1)));
}

// v1: the quota "-1" (none) or microseconds per period.
int CfsQuotaLimit(const std::string& folder) {
  return Processors(PositiveNumber(FirstLine(folder + "/cpu.cfs_quota_us")),
                    PositiveNumber(FirstLine(folder + "/cpu.cfs_period_us")));
}

bool IsFolder(const std::string& path) {
  std::ifstream probe(path + "/cgroup.procs");
  return probe.good();
}

// The smallest limit over the cgroup at path below mount and its ancestors; 0 when none has one.
template <class Limit>
int LimitUpTheTree(const std::string& mount, std::string path, Limit limit) {
  // Inside a container the process's path may be the host's, the mount being the container's own cgroup:
  // the nearest ancestor that exists stands for it.
  while (!path.empty() && path != "/" && !IsFolder(mount + path)) {
    path.erase(path.rfind('/'));
  }
  int smallest = 0;
  for (;;) {
    const int found = limit(mount + (path == "/" ? "" : path));
    if (found > 0) {
      smallest = smallest == 0 ? found : std::min(smallest, found);
    }
    if (path.empty() || path == "/") {
      return smallest;
    }
    path.erase(path.rfind('/'));
  }
}

bool ListsController(std::string_view controllers, std::string_view wanted) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = controllers.find(',', start);
    if (controllers.substr(start, comma - start) == wanted) {
      return true;
    }
    if (comma == std::string_view::npos) {
      return false;
    }
    start = comma + 1;
  }
}

}  // namespace

int CgroupCpuLimit(const std::string& cgroupRoot, const std::string& selfCgroup) {
  std::ifstream in(selfCgroup);
  std::string line;
  int smallest = 0;
  const auto take = [&smallest](int found) {
    if (found > 0) {
      smallest = smallest == 0 ? found : std::min(smallest, found);
    }
  };
  // "hierarchy:controllers:path", one line per hierarchy; "0::path" is the v2 one.
  while (std::getline(in, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) {
      continue;
    }
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') {
      continue;
    }
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      // A hybrid system mounts v2 at unified/, a pure one at the root itself.
      const std::string mount = IsFolder(cgroupRoot + "/unified") ? cgroupRoot + "/unified" : cgroupRoot;
      take(LimitUpTheTree(mount, path, &CpuMaxLimit));
    } else if (ListsController(controllers, "cpu")) {
      std::string mount = cgroupRoot;
      mount += '/';
      mount += controllers;
      take(LimitUpTheTree(mount, path, &CfsQuotaLimit));
      if (controllers != "cpu") {
        // Also mounted as cpu/ alone, or linked so (cpu -> cpu,cpuacct).
        take(LimitUpTheTree(cgroupRoot + "/cpu", path, &CfsQuotaLimit));
      }
    }
  }
  return smallest;
}

int AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int affinity = sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
  const int quota = CgroupCpuLimit("/sys/fs/cgroup", "/proc/self/cgroup");
  return quota > 0 ? std::min(affinity, quota) : affinity;
}

int DefaultThreadCount(std::int32_t count) {
  return count < kMinDefaultParallelCount ? 1 : AvailableProcessors();
}

}  // namespace vellomar
