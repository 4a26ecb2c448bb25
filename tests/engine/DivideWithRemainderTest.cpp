/*
 * Checks DivideWithRemainder, which returns the quotient and writes the remainder through its
 * third argument, over mixed signs and large dividends.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/EDigits.h"

namespace vellomar {
namespace {

TEST(DivideWithRemainder, TruncatesTowardZeroWithRemainderOfTheDividendsSign) {
  struct Row {
    std::int32_t dividend, divisor, quotient, remainder;
  };
  // With M = MaxTermCount the last row is 10M + 9 = 9(M + 1) + M, the largest remainder that
  // divisor allows.
  for (const Row row : {Row{0, 2, 0, 0}, Row{19, 2, 9, 1}, Row{29, 3, 9, 2}, Row{7, -2, -3, 1},
                        Row{-7, 2, -3, -1}, Row{-7, -2, 3, -1}, Row{INT32_MAX, 214748364, 10, 7},
                        Row{10 * MaxTermCount + 9, MaxTermCount + 1, 9, MaxTermCount}}) {
    // Matches no row, so a remainder left unwritten fails.
    std::int32_t remainder = -12345;
    EXPECT_EQ(DivideWithRemainder(row.dividend, row.divisor, remainder), row.quotient)
        << row.dividend << " / " << row.divisor;
    EXPECT_EQ(remainder, row.remainder) << row.dividend << " / " << row.divisor;
  }
}

}  // namespace
}  // namespace vellomar
