/*
 * Checks that the decimal separator comes from the user's locale variables and not from the
 * process-wide C locale. Each table row sets LC_ALL, LC_NUMERIC and LANG, has the separator read
 * again and compares it with the expected character. Two further tests guard the table's premises:
 * that the Pashto and missing locales have the properties their rows rely on, and that a German
 * global locale does not leak into the result.
 */
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <ostream>
#include <string>

#include "runtime/DecimalSeparator.h"
#include "tests/support/LocaleEnvironment.h"

namespace vellomar {
namespace {

using testing::GlobalNumericLocale;
using testing::kEnglish;
using testing::kGerman;
using testing::kMissing;
using testing::kPashto;
using testing::LocaleEnvironment;
using testing::LocaleInstalled;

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

class Separator : public LocaleEnvironment, public ::testing::WithParamInterface<SeparatorRow> {};

TEST_P(Separator, ComesFromTheUserLocale) {
  const SeparatorRow& row = GetParam();
  for (const char* name : {row.lcAll, row.lcNumeric, row.lang}) {
    // Names are compared as pointers, which works because the rows use these very constants;
    // nullptr, "C" and "" match none of them. kMissing is left out because its row needs that
    // locale to be absent.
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

// Competing variables name locales with different separators, so a wrong precedence shows:
// GermanLcNumeric has an English LANG, and reading LANG first would give '.' instead of ','.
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

TEST_F(LocaleEnvironment, TheRowsTestWhatTheySay) {
  ASSERT_TRUE(LocaleInstalled(kPashto));
  const locale_t pashto = newlocale(LC_NUMERIC_MASK, kPashto, static_cast<locale_t>(0));
  EXPECT_GT(std::strlen(nl_langinfo_l(RADIXCHAR, pashto)), 1u) << "the Pashto separator should be multi-byte";
  freelocale(pashto);
  EXPECT_FALSE(LocaleInstalled(kMissing));
}

// Qt's application object, for one, sets the global C locale from the environment on Linux.
TEST_F(LocaleEnvironment, IndependentOfTheGlobalCLocale) {
  ASSERT_TRUE(LocaleInstalled(kGerman));
  ASSERT_NE(setlocale(LC_NUMERIC, kGerman), nullptr);
  // Puts "C" back when the test body ends; a global locale left German would fail the assertion in
  // the next fixture's SetUp.
  struct RestoreC {
    ~RestoreC() { setlocale(LC_NUMERIC, "C"); }
  } restore;

  // The separator follows the user's locale, not whatever the global locale was set to.
  UseOnly("C");
  RereadLocaleDecimalSeparator();
  EXPECT_EQ(LocaleDecimalSeparator(), '.');
}

}  // namespace
}  // namespace vellomar
