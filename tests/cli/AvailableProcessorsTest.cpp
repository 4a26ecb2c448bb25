#include "cli/AvailableProcessors.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace vellomar {
namespace {

TEST(AvailableProcessors, CountsTheProcessorsThisProcessMayRunOn) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  if (CPU_COUNT(&saved) < 2) {
    GTEST_SKIP() << "needs two processors";
  }
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const int limited = AvailableProcessors();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(limited, 2);
  EXPECT_EQ(AvailableProcessors(), CPU_COUNT(&saved));
}

}  // namespace
}  // namespace vellomar
