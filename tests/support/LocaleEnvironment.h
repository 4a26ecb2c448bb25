#pragma once

// The locale variables of the decimal-separator tests: the locales they use, and a fixture that sets
// LC_ALL, LC_NUMERIC and LANG for one test and puts them back afterwards.

#include <gtest/gtest.h>

#include <locale.h>

#include <string>

#include "runtime/DecimalSeparator.h"
#include "tests/support/ScopedEnvironment.h"

namespace vellomar::testing {

inline constexpr const char* kGerman = "de_DE.UTF-8";
inline constexpr const char* kEnglish = "en_US.UTF-8";
inline constexpr const char* kPashto = "ps_AF.UTF-8";  // its separator is the two-byte U+066B
inline constexpr const char* kMissing = "xx_XX.UTF-8";

// Fails, rather than skips, where a locale the test relies on is not generated.
inline ::testing::AssertionResult LocaleInstalled(const char* name) {
  const locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    return ::testing::AssertionFailure()
           << "locale " << name << " is not installed; scripts/install-deps (as root) generates it";
  }
  freelocale(locale);
  return ::testing::AssertionSuccess();
}

inline std::string GlobalNumericLocale() {
  return setlocale(LC_NUMERIC, nullptr);
}

class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GlobalNumericLocale(), "C"); }

  void TearDown() override {
    environment_.Restore();
    RereadLocaleDecimalSeparator();
  }

  // nullptr removes the variable.
  void UseLocale(const char* lcAll, const char* lcNumeric, const char* lang) {
    environment_.Set("LC_ALL", lcAll);
    environment_.Set("LC_NUMERIC", lcNumeric);
    environment_.Set("LANG", lang);
  }

  void UseOnly(const char* lcAll) { UseLocale(lcAll, nullptr, nullptr); }

 private:
  ScopedEnvironment environment_;
};

}  // namespace vellomar::testing
