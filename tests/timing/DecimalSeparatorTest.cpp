/*
 * Checks which decimal separator the locale variables of the environment lead to, and how it
 * appears in the formatted seconds and in the time text. The fixture saves LC_ALL, LC_NUMERIC and
 * LANG, lets a test replace them, and restores them afterwards. The separator is cached, so a test
 * has to set the variables first, then call RereadLocaleDecimalSeparator, and only then look at a
 * text. The process's global C locale is a separate state that has to be "C" when each test
 * starts.
 */
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "runtime/DecimalSeparator.h"
#include "tests/support/ScriptedTickCounter.h"
#include "timing/TickCounter.h"
#include "timing/TimeText.h"

namespace vellomar {
namespace {

constexpr const char* kGerman = "de_DE.UTF-8";
constexpr const char* kEnglish = "en_US.UTF-8";
constexpr const char* kPashto = "ps_AF.UTF-8";  // its separator is the two-byte U+066B
constexpr const char* kMissing = "xx_XX.UTF-8";

// Fails, rather than skips, where a locale the test relies on is not generated.
::testing::AssertionResult LocaleInstalled(const char* name) {
  // Loading only the numeric category is enough to find out whether the locale exists; newlocale
  // returns a null handle if it does not, and the global locale stays as it is.
  const locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    return ::testing::AssertionFailure()
           << "locale " << name << " is not installed; scripts/install-deps (as root) generates it";
  }
  freelocale(locale);
  return ::testing::AssertionSuccess();
}

std::string GlobalNumericLocale() {
  return setlocale(LC_NUMERIC, nullptr);
}

// Sets the locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment : public ::testing::Test {
 protected:
  // The values are copied into strings because a later setenv or unsetenv may invalidate what
  // getenv returned. Saving comes before the assertion, as TearDown runs even when that fails and
  // would otherwise remove the variables.
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kNames[i]);
      saved_[i] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
    }
    ASSERT_EQ(GlobalNumericLocale(), "C");
  }

  // Rereading comes last, so that the cached separator matches the restored variables and no test
  // leaves its own behind.
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    RereadLocaleDecimalSeparator();
  }

  // nullptr removes the variable.
  static void Set(const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }

  // Sets all three variables each time, so that none inherited from the shell can decide the
  // result.
  static void UseLocale(const char* lcAll, const char* lcNumeric, const char* lang) {
    Set("LC_ALL", lcAll);
    Set("LC_NUMERIC", lcNumeric);
    Set("LANG", lang);
  }

  static void UseOnly(const char* lcAll) { UseLocale(lcAll, nullptr, nullptr); }

 private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  // Same index as kNames; nullopt means the variable was not set, which differs from set but
  // empty.
  std::optional<std::string> saved_[3];
};

struct SeparatorRow {
  const char* name;
  const char* lcAll;  // nullptr: unset
  const char* lcNumeric;
  const char* lang;
  char separator;
};

void PrintTo(const SeparatorRow& row, std::ostream* os) {
  *os << row.name;
}

// WithParamInterface rather than TestWithParam, because the fixture already derives from Test and
// a second such base would be ambiguous.
class Separator : public LocaleEnvironment, public ::testing::WithParamInterface<SeparatorRow> {};

TEST_P(Separator, ComesFromTheUserLocale) {
  const SeparatorRow& row = GetParam();
  for (const char* name : {row.lcAll, row.lcNumeric, row.lang}) {
    // Compares pointers, not text: it works because the rows use these same constants. kMissing is
    // left out on purpose, since its row needs a locale that cannot be loaded.
    if (name == kGerman || name == kEnglish || name == kPashto) {
      ASSERT_TRUE(LocaleInstalled(name));
    }
  }
  UseLocale(row.lcAll, row.lcNumeric, row.lang);
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(LocaleDecimalSeparator(), row.separator)
      << "LC_ALL=" << (row.lcAll ? row.lcAll : "(unset)")
      << " LC_NUMERIC=" << (row.lcNumeric ? row.lcNumeric : "(unset)")
      << " LANG=" << (row.lang ? row.lang : "(unset)");
  EXPECT_EQ(GlobalNumericLocale(), "C");
}

// The order of precedence is LC_ALL, LC_NUMERIC, LANG. In LcAllBeforeLcNumeric, English in LC_ALL
// beats German in LC_NUMERIC, hence the period. A separator longer than one byte and a locale that
// is not installed both give a period.
const SeparatorRow kSeparatorRows[] = {
    {"NothingSet", nullptr, nullptr, nullptr, '.'},
    {"CLocale", "C", nullptr, nullptr, '.'},
    {"German", kGerman, nullptr, nullptr, ','},
    {"English", kEnglish, nullptr, nullptr, '.'},
    {"TwoByteSeparator", kPashto, nullptr, nullptr, '.'},
    {"MissingLocale", kMissing, nullptr, nullptr, '.'},
    {"GermanLcNumeric", nullptr, kGerman, kEnglish, ','},
    {"GermanLang", nullptr, nullptr, kGerman, ','},
    {"LcAllBeforeLcNumeric", kEnglish, kGerman, nullptr, '.'},
    {"LcNumericBeforeLang", nullptr, kEnglish, kGerman, '.'},
    {"EmptyLcAllIsUnset", "", kGerman, nullptr, ','},
};

INSTANTIATE_TEST_SUITE_P(Table, Separator, ::testing::ValuesIn(kSeparatorRows),
                         [](const auto& info) { return std::string(info.param.name); });

// TwoByteSeparator and MissingLocale expect the same period that an ordinary English locale gives,
// so they prove something only if the Pashto separator really is multi-byte and the missing locale
// really is missing.
TEST_F(LocaleEnvironment, TheRowsTestWhatTheySay) {
  ASSERT_TRUE(LocaleInstalled(kPashto));
  const locale_t pashto = newlocale(LC_NUMERIC_MASK, kPashto, static_cast<locale_t>(0));
  EXPECT_GT(std::strlen(nl_langinfo_l(RADIXCHAR, pashto)), 1u) << "the Pashto separator should be multi-byte";
  freelocale(pashto);
  EXPECT_FALSE(LocaleInstalled(kMissing));
}

TEST_F(LocaleEnvironment, ChangesOnlyWhenReadAgain) {
  ASSERT_TRUE(LocaleInstalled(kGerman));
  ASSERT_TRUE(LocaleInstalled(kEnglish));
  UseOnly(kGerman);
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(FormatSeconds(0.5L), "0,5");

  // The variables alone change nothing: the comma stays until the next reread.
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
  // Four significant digits turn 12345 into 1,235E4, the fifth digit 5 rounding up; -1E-7 has no
  // decimals and so no separator.
  EXPECT_EQ(BuildTimeText(12345.0L, -0.0000001L), "Zeit: 1,235E4 s / -1E-7 s");

  UseOnly(kEnglish);
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(BuildTimeText(0.8125L, 0.03125L), "Zeit: 0.8125 s / 0.03125 s");
  EXPECT_EQ(BuildTimeText(0.0L, 0.0L), "Zeit: 0 s / 0 s");

  UseOnly(kPashto);
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(BuildTimeText(0.8125L, 0.03125L), "Zeit: 0.8125 s / 0.03125 s");
}

// Qt's application object, for one, sets the global C locale from the environment on Linux.
TEST_F(LocaleEnvironment, IndependentOfTheGlobalCLocale) {
  ASSERT_TRUE(LocaleInstalled(kGerman));
  ASSERT_NE(setlocale(LC_NUMERIC, kGerman), nullptr);
  // Its destructor also runs when an assertion leaves the test early; otherwise the next test's
  // SetUp would find the German locale and fail.
  struct RestoreC {
    ~RestoreC() { setlocale(LC_NUMERIC, "C"); }
  } restore;

  EXPECT_EQ(FormatSeconds(0.8125L, '.'), "0.8125");
  EXPECT_EQ(FormatSeconds(ElapsedSeconds(0, 12345, 100'000'000), '.'), "0.0001235");
  EXPECT_EQ(FormatSeconds(12345.0L, '.'), "1.235E4");

  // The separator follows the user's locale, not whatever the global locale was set to.
  UseOnly("C");
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(LocaleDecimalSeparator(), '.');
}

TEST_F(LocaleEnvironment, ScriptedCalculationGivesItsTimeText) {
  ASSERT_TRUE(LocaleInstalled(kGerman));
  UseOnly(kGerman);
  RereadLocaleDecimalSeparator();

  // The differences are 8'125'000 and 312'500 ticks, which at 10'000'000 per second are 0.8125 s
  // and 0.03125 s. The middle reading ends the first interval and starts the second.
  testing::ScriptedTickCounter counter(10'000'000, {5'000, 8'130'000, 8'442'500});
  const std::int64_t frequency = counter.QueryPerformanceFrequency();
  const std::int64_t start = counter.QueryPerformanceCounter();
  const std::int64_t computeEnd = counter.QueryPerformanceCounter();
  const std::int64_t displayEnd = counter.QueryPerformanceCounter();
  EXPECT_EQ(BuildTimeText(ElapsedSeconds(start, computeEnd, frequency),
                          ElapsedSeconds(computeEnd, displayEnd, frequency)),
            "Zeit: 0,8125 s / 0,03125 s");
  EXPECT_EQ(counter.Queries(), "FCCC");
  EXPECT_EQ(counter.ReadingsTaken(), 3u);
  // The list holds three readings, so a fourth query must throw.
  EXPECT_THROW(counter.QueryPerformanceCounter(), std::logic_error);
}

}  // namespace
}  // namespace vellomar
