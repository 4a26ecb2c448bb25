#pragma once

namespace vellomar {

// The processors this process may run on (sched_getaffinity), at least 1: the default thread count of
// vellomar-cli, which then follows taskset and a container's CPU set.
int AvailableProcessors();

}  // namespace vellomar
