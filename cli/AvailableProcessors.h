#pragma once

#include <string>

namespace vellomar {

// The processors this process may use, at least 1: those it may run on (sched_getaffinity, which follows
// taskset and a container's CPU set), and no more than the CPU quota of its cgroup allows. The default
// thread count of vellomar-cli.
int AvailableProcessors();

// The processors the CPU quota of the process's cgroups allows, the quota divided by its period and rounded
// up (cgroup v2 "cpu.max", v1 "cpu.cfs_quota_us" and "cpu.cfs_period_us"); the smallest over the cgroup and
// every cgroup above it, since each limits what is below it. 0 where none sets a quota. cgroupRoot is where
// the hierarchies are mounted (/sys/fs/cgroup: v2 there, v1 in a folder per controller) and selfCgroup the
// file naming the process's cgroups (/proc/self/cgroup). A path that is not there under the root (a
// container's own view) is looked for by its ancestors, up to the root of the mount.
int CgroupCpuLimit(const std::string& cgroupRoot, const std::string& selfCgroup);

}  // namespace vellomar
