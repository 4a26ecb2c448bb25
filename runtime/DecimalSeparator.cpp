#include "runtime/DecimalSeparator.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>

namespace vellomar {
namespace {

// The user's numeric locale as the C library resolves it from the environment (LC_ALL, then LC_NUMERIC,
// then LANG), read into a locale object of its own so that the process's global locale stays as it is.
char ReadUserDecimalSeparator() {
  const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) {
    return '.';
  }
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  // Only a separator of exactly one byte fits; a multi-byte UTF-8 character does not.
  const char separator = (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') ? radix[0] : '.';
  freelocale(user);
  return separator;
}

std::atomic<char>& CurrentSeparator() {
  static std::atomic<char> separator{ReadUserDecimalSeparator()};
  return separator;
}

// Reads the separator while the program starts, before anything can ask for it.
[[maybe_unused]] const bool kReadAtStartUp = (CurrentSeparator(), true);

}  // namespace

char LocaleDecimalSeparator() {
  return CurrentSeparator().load(std::memory_order_relaxed);
}

void RereadLocaleDecimalSeparator() {
  CurrentSeparator().store(ReadUserDecimalSeparator(), std::memory_order_relaxed);
}

}  // namespace vellomar
