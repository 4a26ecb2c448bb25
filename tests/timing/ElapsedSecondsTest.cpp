/*
 * Tests the system tick counter and the conversion of two of its readings into seconds. The
 * counter is checked for its nanosecond frequency, for never running backwards and against a real
 * sleep. ElapsedSeconds is then run through tables of readings whose quotients are compared
 * exactly, up to the limits of 64 bits, and with frequency 0, where an exception has to come
 * instead of a value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <thread>

#include "runtime/Exceptions.h"
#include "timing/TickCounter.h"

namespace vellomar {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// 21 significant digits are enough to tell apart any two long doubles with a 64-bit significand,
// so a failure message never shows two different values as the same text.
std::string Exact(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", value);
  return text;
}

TEST(SystemTickCounter, CountsNanosecondsAndNeverGoesBack) {
  TickCounter& counter = SystemTickCounter();
  EXPECT_EQ(&counter, &SystemTickCounter());
  EXPECT_EQ(counter.QueryPerformanceFrequency(), 1'000'000'000);

  std::int64_t previous = counter.QueryPerformanceCounter();
  for (int i = 0; i < 100'000; ++i) {
    const std::int64_t now = counter.QueryPerformanceCounter();
    // Equal neighbouring readings are allowed. ASSERT stops at the first step back instead of
    // reporting up to 100'000 of them.
    ASSERT_GE(now, previous) << "reading " << i;
    previous = now;
  }
}

TEST(SystemTickCounter, AdvancesAtLeastAsFarAsASleep) {
  TickCounter& counter = SystemTickCounter();
  const std::int64_t before = counter.QueryPerformanceCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::int64_t after = counter.QueryPerformanceCounter();
  // 5 ms are 5'000'000 ticks of a nanosecond. There is no upper limit, because a sleep may last
  // longer than asked.
  EXPECT_GE(after - before, 5'000'000);
}

struct ElapsedRow {
  const char* name;
  std::int64_t from;
  std::int64_t to;
  std::int64_t frequency;
  long double seconds;
};

void PrintTo(const ElapsedRow& row, std::ostream* os) {
  *os << row.name;
}

class Elapsed : public ::testing::TestWithParam<ElapsedRow> {};

TEST_P(Elapsed, DividesTheTickDifferenceByTheFrequency) {
  const ElapsedRow& row = GetParam();
  const long double actual = ElapsedSeconds(row.from, row.to, row.frequency);
  // Compares with == and no tolerance: each expected value has to be met to the last bit.
  EXPECT_TRUE(actual == row.seconds) << row.from << " -> " << row.to << " at " << row.frequency
                                     << "/s: expected " << Exact(row.seconds) << ", got " << Exact(actual);
}

// BackwardsIsNegative: 3 - 10 is -7 ticks, at 7 per second -1 s. CounterWrapsAround: 4 ticks to
// the largest value, 1 to the smallest and 5 more make 10.
const ElapsedRow kElapsedRows[] = {
    {"EqualReadings", 123456789, 123456789, 1'000'000'000, 0.0L},
    {"ComputationOfTheExample", 5'000, 8'130'000, 10'000'000, 0.8125L},
    {"DisplayOfTheExample", 8'130'000, 8'442'500, 10'000'000, 0.03125L},
    {"BackwardsIsNegative", 10, 3, 7, -1.0L},
    {"NegativeReadings", -2'000'000'000, -1'000'000'000, 1'000'000'000, 1.0L},
    // 2^63 - 1 survives only with a 64-bit significand; a double would give 2^63.
    {"LargestDifferenceIsExact", 0, kMax, 1, 9223372036854775807.0L},
    {"LargestDifferenceOverItself", 0, kMax, kMax, 1.0L},
    {"MostNegativeDifference", 0, kMin, 1, -9223372036854775808.0L},
    // A counter that passes its largest value and starts again at the smallest.
    {"CounterWrapsAround", kMax - 4, kMin + 5, 1, 10.0L},
};

INSTANTIATE_TEST_SUITE_P(Table, Elapsed, ::testing::ValuesIn(kElapsedRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ElapsedPrecision, RoundsTheQuotientInExtendedPrecision) {
  // 1/3 to 64 significant bits differs from the double 1/3.
  const long double third = ElapsedSeconds(0, 1, 3);
  // Would be equal if the division were done in double, with its 53-bit significand, and widened
  // afterwards.
  EXPECT_NE(third, static_cast<long double>(1.0 / 3.0));
  EXPECT_LT(std::abs(third * 3 - 1), 2 * std::numeric_limits<long double>::epsilon());
}

// The tick difference decides the error: 0 / 0 is an invalid operation, any other difference over
// 0 a division by zero.
struct ZeroFrequencyRow {
  const char* name;
  std::int64_t from;
  std::int64_t to;
  bool invalidOperation;  // otherwise a division by zero
};

void PrintTo(const ZeroFrequencyRow& row, std::ostream* os) {
  *os << row.name;
}

class ZeroFrequency : public ::testing::TestWithParam<ZeroFrequencyRow> {};

TEST_P(ZeroFrequency, RaisesTheMathErrorOfTheDivision) {
  const ZeroFrequencyRow& row = GetParam();
  // An exception outside EMathError is not caught here and fails the test through GoogleTest.
  try {
    const long double seconds = ElapsedSeconds(row.from, row.to, 0);
    ADD_FAILURE() << "no exception, got " << Exact(seconds);
  } catch (const EMathError& error) {
    const bool isInvalidOp = dynamic_cast<const EInvalidOp*>(&error) != nullptr;
    const bool isZeroDivide = dynamic_cast<const EZeroDivide*>(&error) != nullptr;
    if (row.invalidOperation) {
      EXPECT_TRUE(isInvalidOp) << error.ClassName();
      EXPECT_STREQ(error.ClassName(), "EInvalidOp");
      EXPECT_EQ(error.Message(), "Invalid floating point operation");
    } else {
      EXPECT_TRUE(isZeroDivide) << error.ClassName();
      EXPECT_STREQ(error.ClassName(), "EZeroDivide");
      EXPECT_EQ(error.Message(), "Floating point division by zero");
    }
    // Both errors must also be caught by a handler for EExternal.
    EXPECT_NE(dynamic_cast<const EExternal*>(&error), nullptr);
  }
}

// The sign does not matter, only whether the difference is 0. For WideApartReadings it is 2^64 -
// 1, which does not fit in 64 bits; even wrapped around it is -1 and not 0.
const ZeroFrequencyRow kZeroFrequencyRows[] = {
    {"EqualReadings", 42, 42, true},
    {"ZeroReadings", 0, 0, true},
    {"OneTick", 0, 1, false},
    {"BackwardsReadings", 10, 3, false},
    {"WideApartReadings", kMin, kMax, false},
};

INSTANTIATE_TEST_SUITE_P(Table, ZeroFrequency, ::testing::ValuesIn(kZeroFrequencyRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellomar
