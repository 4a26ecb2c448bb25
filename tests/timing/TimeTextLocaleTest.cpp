/*
 * Follows the user's decimal separator into the texts that show seconds, from the locale variables
 * through the cached separator to FormatSeconds and BuildTimeText. Each change of locale takes two
 * steps, UseOnly and then RereadLocaleDecimalSeparator, and the texts keep the old separator until
 * the second. Formatting with an explicit separator is checked under a changed global C locale,
 * and a scripted counter supplies the readings for a whole calculation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "runtime/DecimalSeparator.h"
#include "tests/support/LocaleEnvironment.h"
#include "tests/support/ScriptedTickCounter.h"
#include "timing/TickCounter.h"
#include "timing/TimeText.h"

namespace vellomar {
namespace {

using testing::kEnglish;
using testing::kGerman;
using testing::kPashto;
using testing::LocaleEnvironment;
using testing::LocaleInstalled;

// The time text under the user's locale.
TEST_F(LocaleEnvironment, ChangesOnlyWhenReadAgain) {
  ASSERT_TRUE(LocaleInstalled(kGerman));
  ASSERT_TRUE(LocaleInstalled(kEnglish));
  UseOnly(kGerman);
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(FormatSeconds(0.5L), "0,5");

  // Without a reread the comma from the German locale remains.
  UseOnly(kEnglish);
  EXPECT_EQ(FormatSeconds(0.5L), "0,5");
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(FormatSeconds(0.5L), "0.5");
}

TEST_F(LocaleEnvironment, TimeTextUsesTheSeparatorOfTheLocale) {
  ASSERT_TRUE(LocaleInstalled(kGerman));
  ASSERT_TRUE(LocaleInstalled(kEnglish));
  UseOnly(kGerman);
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(BuildTimeText(0.8125L, 0.03125L), "Zeit: 0,8125 s / 0,03125 s");
  EXPECT_EQ(BuildTimeText(0.0L, 0.0L), "Zeit: 0 s / 0 s");
  // 12345 is cut to four significant digits, 1,235E4; a single digit, as in -1E-7, takes no
  // separator.
  EXPECT_EQ(BuildTimeText(12345.0L, -0.0000001L), "Zeit: 1,235E4 s / -1E-7 s");

  UseOnly(kEnglish);
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(BuildTimeText(0.8125L, 0.03125L), "Zeit: 0.8125 s / 0.03125 s");
  EXPECT_EQ(BuildTimeText(0.0L, 0.0L), "Zeit: 0 s / 0 s");

  // The Pashto separator is longer than one byte, so the text falls back to a period.
  UseOnly(kPashto);
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(BuildTimeText(0.8125L, 0.03125L), "Zeit: 0.8125 s / 0.03125 s");
}

// Qt's application object, for one, sets the global C locale from the environment on Linux.
TEST_F(LocaleEnvironment, FormatSecondsIsIndependentOfTheGlobalCLocale) {
  ASSERT_TRUE(LocaleInstalled(kGerman));
  ASSERT_NE(setlocale(LC_NUMERIC, kGerman), nullptr);
  // Puts the process-wide locale back even if an assertion ends the test early.
  struct RestoreC {
    ~RestoreC() { setlocale(LC_NUMERIC, "C"); }
  } restore;

  EXPECT_EQ(FormatSeconds(0.8125L, '.'), "0.8125");
  EXPECT_EQ(FormatSeconds(ElapsedSeconds(0, 12345, 100'000'000), '.'), "0.0001235");
  EXPECT_EQ(FormatSeconds(12345.0L, '.'), "1.235E4");
}

TEST_F(LocaleEnvironment, ScriptedCalculationGivesItsTimeText) {
  ASSERT_TRUE(LocaleInstalled(kGerman));
  UseOnly(kGerman);
  RereadLocaleDecimalSeparator();

  // 8'130'000 - 5'000 is 8'125'000 ticks, or 0.8125 s; 8'442'500 - 8'130'000 is 312'500 ticks, or
  // 0.03125 s.
  testing::ScriptedTickCounter counter(10'000'000, {5'000, 8'130'000, 8'442'500});
  const std::int64_t frequency = counter.QueryPerformanceFrequency();
  const std::int64_t start = counter.QueryPerformanceCounter();
  const std::int64_t computeEnd = counter.QueryPerformanceCounter();
  const std::int64_t displayEnd = counter.QueryPerformanceCounter();
  EXPECT_EQ(BuildTimeText(ElapsedSeconds(start, computeEnd, frequency),
                          ElapsedSeconds(computeEnd, displayEnd, frequency)),
            "Zeit: 0,8125 s / 0,03125 s");
  // One frequency query, then three readings; the list is now used up, so another one throws.
  EXPECT_EQ(counter.Queries(), "FCCC");
  EXPECT_EQ(counter.ReadingsTaken(), 3u);
  EXPECT_THROW(counter.QueryPerformanceCounter(), std::logic_error);
}

}  // namespace
}  // namespace vellomar
