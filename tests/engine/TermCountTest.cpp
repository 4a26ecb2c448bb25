#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/EDigits.h"

namespace vellomar {
namespace {

struct TermCountRow {
  std::int32_t count;
  std::int32_t n;
};

class TermCountTable : public ::testing::TestWithParam<TermCountRow> {};

TEST_P(TermCountTable, MatchesTable) {
  const TermCountRow row = GetParam();
  EXPECT_EQ(CountSeriesTerms(row.count), row.n) << "count " << row.count;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TermCountTable,
    ::testing::Values(TermCountRow{INT32_MIN, 2}, TermCountRow{-1, 2}, TermCountRow{0, 2}, TermCountRow{1, 4},
                      TermCountRow{2, 5}, TermCountRow{3, 7}, TermCountRow{4, 8}, TermCountRow{5, 9},
                      TermCountRow{6, 10}, TermCountRow{7, 11}, TermCountRow{10, 14}, TermCountRow{11, 15},
                      TermCountRow{12, 15}, TermCountRow{50, 42}, TermCountRow{100, 70},
                      TermCountRow{1000, 450}, TermCountRow{1999, 808}, TermCountRow{2000, 808},
                      TermCountRow{2001, 809}, TermCountRow{10000, 3249}, TermCountRow{100000, 25206},
                      TermCountRow{200000, 47176}),
    [](const auto& info) {
      const std::int32_t c = info.param.count;
      return (c < 0 ? "minus" + std::to_string(-static_cast<std::int64_t>(c)) : std::to_string(c));
    });

// log10(n!) by an independent route: the log-gamma function, not a running sum of logarithms.
long double Log10Factorial(std::int32_t n) {
  return std::lgamma(static_cast<long double>(n) + 1.0L) / std::log(10.0L);
}

// The smallest n >= 2 with log10(n!) >= count, found by walking up from a lower guess.
std::int32_t SmallestTermCount(std::int32_t count) {
  std::int32_t n = 2;
  if (count > 100) {
    // log10(n!) < n*log10(n), so n*log10(n) >= count is necessary; start a little below the solution.
    while (static_cast<long double>(n) * std::log10(static_cast<long double>(n)) < count) {
      n += 1 + n / 8;
    }
    n = n / 2;
  }
  while (Log10Factorial(n) < count) {
    ++n;
  }
  while (n > 2 && Log10Factorial(n - 1) >= count) {
    --n;
  }
  return n;
}

TEST(TermCount, EveryCountUpToFiveThousandIsTheSmallestSufficientFactorial) {
  // Walk n and the counts it covers together, so the independent side stays linear.
  std::int32_t n = 2;
  for (std::int32_t count = 1; count <= 5000; ++count) {
    while (Log10Factorial(n) < count) {
      ++n;
    }
    ASSERT_EQ(CountSeriesTerms(count), n) << "count " << count;
  }
}

TEST(TermCountSlow, SampledBoundariesUpToTwoHundredThousandWithNeighbours) {
  const unsigned seed = 20261218;
  std::mt19937 rng(seed);
  // Term counts whose factorials span the counts 5000..200000.
  std::uniform_int_distribution<std::int32_t> pick(1800, 47175);
  for (int sample = 0; sample < 150; ++sample) {
    const std::int32_t n = pick(rng);
    // Counts up to floor(log10(n!)) need at most n terms; the next count needs n+1.
    const auto boundary = static_cast<std::int32_t>(std::floor(Log10Factorial(n)));
    for (std::int32_t count = boundary - 1; count <= boundary + 1; ++count) {
      ASSERT_EQ(CountSeriesTerms(count), SmallestTermCount(count))
          << "count " << count << " near the boundary of n = " << n << " (seed " << seed << ")";
    }
  }
}

TEST(TermCount, RunningSumNeverComesCloseToAnIntegerBelowTwoHundredThousand) {
  // Why the double running sum can be trusted: log10(n!) keeps a distance from every integer that is far
  // larger than the rounding the sum collects, so both sides of each boundary are decided alike.
  long double closest = 1;
  for (std::int32_t n = 2; n <= 47176; ++n) {
    const long double value = Log10Factorial(n);
    closest = std::min(closest, std::fabs(value - std::nearbyint(value)));
  }
  EXPECT_GT(closest, 9e-6L);
}

}  // namespace
}  // namespace vellomar
