#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// The processors this process may use, at least 1: those it may run on (sched_getaffinity, which follows
// taskset and a container's CPU set), and no more than the CPU quota of its cgroup allows. The default
// thread count of vellomar-cli.
int AvailableProcessors();

// The default thread count for a run of count digits: AvailableProcessors(), but one thread below
// kMinDefaultParallelCount. Threads pay from 4000 digits on an idle machine, but on a loaded one each
// wake-up of a sleeping thread can wait for the scheduler's next tick, and engine_bench's crossover rows
// showed the default slower than one thread at 4000 and 6000 digits (Zen 3, 15 cores, eight builds
// running: 4.0 and 4.3 ms against 1.4 and 2.9 ms, medians) and level from 8000 on.
int DefaultThreadCount(std::int32_t count);

inline constexpr std::int32_t kMinDefaultParallelCount = 8000;

// The processors the CPU quota of the process's cgroups allows, the quota divided by its period and rounded
// up (cgroup v2 "cpu.max", v1 "cpu.cfs_quota_us" and "cpu.cfs_period_us"); the smallest over the cgroup and
// every cgroup above it, since each limits what is below it. 0 where none sets a quota. cgroupRoot is where
// the hierarchies are mounted (/sys/fs/cgroup: v2 there, v1 in a folder per controller) and selfCgroup the
// file naming the process's cgroups (/proc/self/cgroup). A path that is not there under the root (a
// container's own view) is looked for by its ancestors, up to the root of the mount.
int CgroupCpuLimit(const std::string& cgroupRoot, const std::string& selfCgroup);

}  // namespace vellomar
