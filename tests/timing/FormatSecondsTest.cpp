#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "timing/TickCounter.h"
#include "timing/TimeText.h"

namespace vellomar {
namespace {

struct FormatRow {
  const char* value;  // as written, for the test name and the failure message
  long double seconds;
  const char* text;  // with a comma separator
};

void PrintTo(const FormatRow& row, std::ostream* os) {
  *os << row.value;
}

// The row's value both as text and as an extended literal (not a double, whose error would show).
#define ROW(value, text) \
  { #value, value##L, text }

std::string TestName(const char* value) {
  std::string name;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c == '-') {
      name += "minus";
    } else if (*c == '.') {
      name += '_';
    } else {
      name += *c;
    }
  }
  return name;
}

std::string WithPeriod(std::string text) {
  for (char& c : text) {
    if (c == ',') {
      c = '.';
    }
  }
  return text;
}

class Format : public ::testing::TestWithParam<FormatRow> {};

TEST_P(Format, WritesFourSignificantDigits) {
  const FormatRow& row = GetParam();
  EXPECT_EQ(FormatSeconds(row.seconds, ','), row.text) << "seconds " << row.value;
  EXPECT_EQ(FormatSeconds(row.seconds, '.'), WithPeriod(row.text)) << "seconds " << row.value;
}

auto RowName = [](const auto& info) { return TestName(info.param.value); };

const FormatRow kExamples[] = {
    ROW(0, "0"),
    ROW(0.5, "0,5"),
    ROW(1, "1"),
    ROW(1.0005, "1,001"),
    ROW(1.23456, "1,235"),
    ROW(2.0625, "2,063"),
    ROW(-2.0625, "-2,063"),
    ROW(12.3456, "12,35"),
    ROW(99.995, "100"),
    ROW(123.456, "123,5"),
    ROW(1000, "1000"),
    ROW(1234.5, "1235"),
    ROW(9999.4, "9999"),
    ROW(9999.5, "1E4"),
    ROW(12345, "1,235E4"),
    ROW(36000, "3,6E4"),
    ROW(0.03125, "0,03125"),
    ROW(0.0012, "0,0012"),
    ROW(0.00012345, "0,0001235"),
    ROW(0.0001, "0,0001"),
    ROW(0.000099995, "0,0001"),
    ROW(0.00009999, "9,999E-5"),
    ROW(0.00001, "1E-5"),
    ROW(0.0000015, "1,5E-6"),
    ROW(0.0000001, "1E-7"),
};
INSTANTIATE_TEST_SUITE_P(Examples, Format, ::testing::ValuesIn(kExamples), RowName);

// Carries that move the value into the next decade, and negative values.
const FormatRow kEdges[] = {
    ROW(0.99995, "1"),
    ROW(9.9995, "10"),
    ROW(999.95, "1000"),
    ROW(0.0009999, "0,0009999"),
    ROW(0.00099995, "0,001"),
    ROW(1E100, "1E100"),
    ROW(1.5E-10, "1,5E-10"),
    ROW(-0.001234, "-0,001234"),
    ROW(-99.995, "-100"),
    ROW(-12345, "-1,235E4"),
    ROW(-0.000099995, "-0,0001"),
    ROW(-0.0000001, "-1E-7"),
};
INSTANTIATE_TEST_SUITE_P(Edges, Format, ::testing::ValuesIn(kEdges), RowName);

// The 18-digit figure rounds ties to even before the fifth digit is looked at. These integers are exact
// in extended precision and sit exactly halfway between two 18-digit figures.
const FormatRow kEighteenDigitTies[] = {
    ROW(1000499999999999995, "1,001E18"),  // ...9|5 rounds up to ...50 000, then the fifth digit 5 rounds up
    ROW(1000499999999999985, "1E18"),      // ...8|5 stays at ...8, so the fifth digit stays 4
    ROW(1000499999999999996, "1,001E18"),
    ROW(1000499999999999994, "1E18"),
};
INSTANTIATE_TEST_SUITE_P(EighteenDigitTies, Format, ::testing::ValuesIn(kEighteenDigitTies), RowName);

TEST(FormatRange, EndsOfTheExtendedRange) {
  EXPECT_EQ(FormatSeconds(std::numeric_limits<long double>::max(), ','), "1,19E4932");
  EXPECT_EQ(FormatSeconds(std::numeric_limits<long double>::min(), ','), "3,362E-4932");
  EXPECT_EQ(FormatSeconds(std::numeric_limits<long double>::denorm_min(), ','), "3,645E-4951");
}

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
// An x87 encoding from its bytes: the 64-bit significand, then the sign and the 15-bit exponent.
long double X87Value(std::uint64_t significand, std::uint16_t signAndExponent) {
  long double value = 0;
  std::memcpy(&value, &significand, sizeof significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&value) + sizeof significand, &signAndExponent,
              sizeof signAndExponent);
  return value;
}

TEST(FormatRange, PseudoDenormalsAreReadAsTheProcessorReadsThem) {
  // Exponent field 0 with the integer bit set: the processor takes it as 1.f x 2^-16382.
  const long double smallest = X87Value(0x8000000000000001ull, 0x0000);
  EXPECT_EQ(FormatSeconds(smallest, ','), "3,362E-4932");
  EXPECT_EQ(FormatSeconds(X87Value(0xFFFFFFFFFFFFFFFFull, 0x8000), ','), "-6,724E-4932");
  // A true denormal (integer bit clear) keeps its own reading.
  EXPECT_EQ(FormatSeconds(X87Value(0x0000000000000001ull, 0x0000), ','), "3,645E-4951");
}
#endif

struct SpecialRow {
  const char* name;
  long double seconds;
  const char* text;
};

void PrintTo(const SpecialRow& row, std::ostream* os) {
  *os << row.name;
}

class FormatSpecial : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(FormatSpecial, HasItsOwnText) {
  EXPECT_EQ(FormatSeconds(GetParam().seconds, ','), GetParam().text);
}

const SpecialRow kSpecials[] = {
    {"PositiveZero", 0.0L, "0"},
    {"NegativeZero", -0.0L, "0"},
    {"Infinity", std::numeric_limits<long double>::infinity(), "INF"},
    {"NegativeInfinity", -std::numeric_limits<long double>::infinity(), "-INF"},
    {"NaN", std::numeric_limits<long double>::quiet_NaN(), "NAN"},
    {"NegativeNaN", -std::numeric_limits<long double>::quiet_NaN(), "NAN"},
};
INSTANTIATE_TEST_SUITE_P(Table, FormatSpecial, ::testing::ValuesIn(kSpecials),
                         [](const auto& info) { return std::string(info.param.name); });

struct TicksRow {
  std::int64_t ticks;
  const char* text;
};

void PrintTo(const TicksRow& row, std::ostream* os) {
  *os << row.ticks << " ticks";
}

class FormatTicks : public ::testing::TestWithParam<TicksRow> {};

TEST_P(FormatTicks, AtTenMillionPerSecond) {
  const TicksRow& row = GetParam();
  // A reading far from 0, so that only the difference counts.
  const std::int64_t start = 987'654'321'000;
  EXPECT_EQ(FormatSeconds(ElapsedSeconds(start, start + row.ticks, 10'000'000), ','), row.text)
      << row.ticks << " ticks";
}

const TicksRow kTicks[] = {
    {1, "1E-7"},      {15, "1,5E-6"},      {999, "9,99E-5"},
    {1000, "0,0001"}, {1234, "0,0001234"}, {99999999999, "1E4"},
};
INSTANTIATE_TEST_SUITE_P(Table, FormatTicks, ::testing::ValuesIn(kTicks),
                         [](const auto& info) { return std::to_string(info.param.ticks) + "Ticks"; });

TEST(FormatTie, StoredJustBelowATieStillRoundsUp) {
  const long double seconds = ElapsedSeconds(0, 12345, 100'000'000);
  // The stored quotient lies below 0.00012345 ...
  char digits[64];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::scientific, 24);
  ASSERT_EQ(std::string(digits, written.ptr).substr(0, 9), "1.2344999") << std::string(digits, written.ptr);
  // ... but its 18-digit figure is the tie, and the tie rounds away from zero.
  EXPECT_EQ(FormatSeconds(seconds, ','), "0,0001235");
  EXPECT_EQ(FormatSeconds(-seconds, ','), "-0,0001235");
}

TEST(FormatBackwards, NegativeIntervalHasAMinus) {
  EXPECT_EQ(FormatSeconds(ElapsedSeconds(12'340, 0, 10'000'000), ','), "-0,001234");
}

TEST(FormatSeparator, WritesTheGivenCharacter) {
  EXPECT_EQ(FormatSeconds(0.8125L, '\xB7'),
            "0\xB7"
            "8125");
  EXPECT_EQ(FormatSeconds(12345.0L, ' '), "1 235E4");
  // No separator when no decimals remain.
  EXPECT_EQ(FormatSeconds(100.0L, '#'), "100");
  EXPECT_EQ(FormatSeconds(1E-7L, '#'), "1E-7");
}

}  // namespace
}  // namespace vellomar
