#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "cli/ProgressBar.h"

namespace vellomar {
namespace {

struct BarCase {
  const char* name;
  int columns;
  std::string expected;
};

// Shown as its name in test listings.
void PrintTo(const BarCase& c, std::ostream* os) {
  *os << c.name;
}

// 2000 of 10000 digits at 61.5 s: 4:06 left, 32.5 digits/s, 1:01 elapsed; the fields alone are 62 wide.
const BarCase kBarCases[] = {
    {"Wide", 80, "[##............]  20%  4:06 left   2000/10000 digits  32 digits/s  1:01 elapsed"},
    {"ShortestBar", 71, "[#....]  20%  4:06 left   2000/10000 digits  32 digits/s  1:01 elapsed"},
    {"BarGoesBeforeAnyField", 70, " 20%  4:06 left   2000/10000 digits  32 digits/s  1:01 elapsed"},
    {"EveryFieldExactly", 63, " 20%  4:06 left   2000/10000 digits  32 digits/s  1:01 elapsed"},
    {"ElapsedGoesFirstAndTheBarTakesItsRoom", 62,
     "[##........]  20%  4:06 left   2000/10000 digits  32 digits/s"},
    {"ThenTheRate", 48, "[#........]  20%  4:06 left   2000/10000 digits"},
    {"ThenTheDigits", 35, "[###.............]  20%  4:06 left"},
    {"TimeLeftLongest", 16, " 20%  4:06 left"},
    {"ThenThePercentageAlone", 15, "[#......]  20%"},
    {"PercentageWithoutBar", 10, " 20%"},
    {"PercentageExactly", 5, " 20%"},
    {"NoRoom", 4, ""},
    {"NoWidth", 0, ""},
};

class ProgressBar : public ::testing::TestWithParam<BarCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, ProgressBar, ::testing::ValuesIn(kBarCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ProgressBar, KeepsWhatMattersLongest) {
  const BarCase& c = GetParam();
  EXPECT_EQ(BuildProgressBarText(ProgressFiguresAt(2000, 10000, 61.5L, 61.5L), c.columns), c.expected);
}

TEST(ProgressBarText, SaysSoBeforeTheFirstEstimate) {
  const ProgressFigures figures = ProgressFiguresAt(0, 100000000, 0, 7.4L);
  EXPECT_EQ(BuildProgressBarText(figures, 80),
            "[........]   0%  estimating time left          0/100000000 digits  0:07 elapsed");
  EXPECT_EQ(BuildProgressBarText(figures, 40), "[..........]   0%  estimating time left");
}

// The fields in the order they are given up last; a field is shown only with every one before it.
const char* const kFieldEnds[] = {"%", " left", " digits", " digits/s", " elapsed"};

TEST(ProgressBarText, AtEveryWidthTheFieldsArePrefixAndTheTimeLeftStaysWhereItFits) {
  struct Row {
    std::int32_t done;
    std::int32_t total;
    long double pointSeconds;
    long double elapsed;
  };
  // The largest count (done * 100 passes 32 bits), a time left in hundreds of hours, the end of a run, a
  // tick long after the last point, and none yet.
  const Row rows[] = {Row{2000, 10000, 61.5L, 61.5L}, Row{2000, 2147483647, 0.5L, 0.5L},
                      Row{10000, 10000, 3.0L, 3.0L}, Row{2000, 2100000000, 4000.0L, 4100.0L},
                      Row{0, 100000000, 0, 1.0L}};
  for (const Row& row : rows) {
    const ProgressFigures figures = ProgressFiguresAt(row.done, row.total, row.pointSeconds, row.elapsed);
    const std::string full = BuildProgressBarText(figures, 1000);
    // Where the percentage and the time left (or that it is still unknown) fit together.
    const std::size_t leftFits = full.find(row.done > 0 ? " left" : "estimating time left") +
                                 (row.done > 0 ? 5 : 20) - full.find(']') - 2 + 1;
    for (int columns = 0; columns <= 300; ++columns) {
      const std::string text = BuildProgressBarText(figures, columns);
      SCOPED_TRACE(std::to_string(row.done) + "/" + std::to_string(row.total) + " at " +
                   std::to_string(columns) + ": " + text);
      ASSERT_LE(text.size(), static_cast<std::size_t>(columns > 0 ? columns - 1 : 0));
      bool missing = false;
      for (const char* end : kFieldEnds) {
        if (row.done == 0 && std::string(end) == " digits/s") {
          continue;  // no rate before the first point
        }
        const bool present = text.find(end) != std::string::npos;
        EXPECT_FALSE(present && missing) << "after a missing field: " << end;
        missing = missing || !present;
      }
      if (static_cast<std::size_t>(columns) >= leftFits) {
        EXPECT_NE(text.find(row.done > 0 ? " left" : "estimating time left"), std::string::npos);
      }
      const std::size_t close = text.find(']');
      if (close != std::string::npos) {
        const auto cells = static_cast<std::int64_t>(close - 1);
        EXPECT_GE(cells, kMinProgressBarCells);
        const auto filled = static_cast<std::int64_t>(std::count(text.begin(), text.begin() + close, '#'));
        EXPECT_EQ(filled, cells * row.done / row.total);
      }
    }
  }
  EXPECT_EQ(BuildProgressBarText(ProgressFiguresAt(2000, 2147483647, 0.5L, 0.5L), 80),
            "  0%  149:07:50 left        2000/2147483647 digits  4000 digits/s  0:00 elapsed");
}

TEST(ProgressFigures, TheTimeLeftCountsDownFromTheLastPoint) {
  // 2000 of 10000 after 10 s: 40 s left then, 200 digits/s.
  const ProgressFigures atPoint = ProgressFiguresAt(2000, 10000, 10, 10);
  EXPECT_EQ(atPoint.leftSeconds, 40);
  EXPECT_EQ(atPoint.digitsPerSecond, 200);
  const ProgressFigures later = ProgressFiguresAt(2000, 10000, 10, 25);
  EXPECT_EQ(later.elapsedSeconds, 25);
  EXPECT_EQ(later.leftSeconds, 25);
  EXPECT_EQ(later.digitsPerSecond, 200);
  // A slower stretch than the estimate says waits at 0:00 rather than going below.
  EXPECT_EQ(ProgressFiguresAt(2000, 10000, 10, 80).leftSeconds, 0);
  // Nothing to estimate from yet, or a point that took no time.
  for (const ProgressFigures& unknown :
       {ProgressFiguresAt(0, 10000, 0, 3), ProgressFiguresAt(2000, 10000, 0, 0)}) {
    EXPECT_LT(unknown.leftSeconds, 0);
    EXPECT_LT(unknown.digitsPerSecond, 0);
  }
}

TEST(Durations, AreWrittenAsAClockShowsThem) {
  struct Row {
    long double seconds;
    const char* text;
  };
  for (const Row row :
       {Row{0, "0:00"}, Row{0.999L, "0:00"}, Row{59.99L, "0:59"}, Row{60, "1:00"}, Row{83.5L, "1:23"},
        Row{3599, "59:59"}, Row{3600, "1:00:00"}, Row{3723, "1:02:03"}, Row{360000, "100:00:00"},
        Row{-5, "0:00"}, Row{std::numeric_limits<long double>::quiet_NaN(), "0:00"}}) {
    EXPECT_EQ(FormatDuration(row.seconds), row.text) << static_cast<double>(row.seconds);
  }
}

}  // namespace
}  // namespace vellomar
