#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "cli/SeriesDigits.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using testing::ExpectedEText;
using testing::ReferenceEText;

TEST(SeriesDigits, MatchTheReferenceDigits) {
  // Short counts; cuts just before and inside the "999" at decimals 47 to 49 and before the 5 at 50, where
  // rounding instead of cutting would show; and the whole reference.
  for (const std::int32_t count : {1, 2, 10, 46, 47, 49, 50, 10000}) {
    EXPECT_TRUE(ComputeEDigitsBySeries(count) == ExpectedEText(count)) << "count " << count;
  }
  const std::string all = ComputeEDigitsBySeries(100000);
  ASSERT_EQ(all.size(), ReferenceEText().size());
  EXPECT_TRUE(all == ReferenceEText())
      << "first difference at offset "
      << std::mismatch(all.begin(), all.end(), ReferenceEText().begin()).first - all.begin();
}

TEST(SeriesDigits, NoDigitsForZeroAndNegativeCounts) {
  for (const std::int32_t count : {0, -1, INT32_MIN}) {
    EXPECT_EQ(ComputeEDigitsBySeries(count), "2,") << "count " << count;
  }
}

}  // namespace
}  // namespace vellomar
