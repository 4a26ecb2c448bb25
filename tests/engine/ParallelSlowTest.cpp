/*
 * Checks the parallel entry at 100000 and 200000 digits against a one-thread run made first,
 * comparing text and final array. At the smaller count that run must itself match the reference
 * digits before anything is compared with it. Notifications are checked against multiples of the
 * interval instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/EDigits.h"
#include "tests/engine/RecordedRun.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using testing::FirstDifference;

class ParallelAtLargeCounts : public ::testing::TestWithParam<std::int32_t> {};

INSTANTIATE_TEST_SUITE_P(Counts, ParallelAtLargeCounts, ::testing::Values(100000, 200000),
                         [](const auto& info) { return std::to_string(info.param); });

// The public entry, past its crossover, against the one-thread engine on 1, 2, 3 and 8 threads.
TEST_P(ParallelAtLargeCounts, GivesTheTextAndArrayOfComputeEDigits) {
  const std::int32_t count = GetParam();
  RemainderArray expectedArray;
  const std::string expected = ComputeEDigits(count, expectedArray, [](std::int32_t) {});
  if (count <= 100000) {
    ASSERT_EQ(expected, testing::ExpectedEText(count));
  }
  for (const int threads : {1, 2, 3, 8}) {
    RemainderArray array;
    std::int32_t notifications = 0;
    const std::string text = ComputeEDigitsParallel(count, array, threads, [&](std::int32_t k) {
      // Receipts must rise without gap or repeat: the first carries ProgressInterval, the second
      // twice that. The total checked after the run catches missing ones at the end.
      EXPECT_EQ(k, (notifications + 1) * ProgressInterval);
      ++notifications;
    });
    EXPECT_EQ(FirstDifference(expected, text), "") << threads << " threads";
    EXPECT_EQ(FirstDifference(expectedArray, array), "") << threads << " threads";
    EXPECT_EQ(notifications, count / ProgressInterval) << threads << " threads";
  }
}

}  // namespace
}  // namespace vellomar
