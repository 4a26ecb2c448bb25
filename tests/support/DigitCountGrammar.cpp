/*
 * Works out the count a text stands for in a single pass from left to right, as a plain reference
 * to compare another parser with. After the blanks, a prefix selects the hexadecimal branch;
 * anything else goes to the signed decimal branch. Both refuse a text without digits and check the
 * range after each digit.
 */
#include "tests/support/DigitCountGrammar.h"

#include <cstddef>

namespace vellomar::testing {

std::optional<std::int32_t> DigitCountByGrammar(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  if (i == text.size()) {
    return std::nullopt;
  }

  std::size_t digitsStart = 0;
  bool hex = false;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hex = true;
    digitsStart = i + 1;
  } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    digitsStart = i + 2;
  }

  if (hex) {
    if (digitsStart == text.size()) {
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t k = digitsStart; k < text.size(); ++k) {
      const char c = text[k];
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      value = value * 16 + static_cast<std::uint64_t>(digit);
      // Checked at each digit, so value stays below 2^32 before the next multiplication and cannot
      // overflow 64 bits however long the text is. Leading zeros do no harm.
      if (value >= (std::uint64_t{1} << 32)) {
        return std::nullopt;
      }
    }
    // Two's complement: 2^31 and above stand for value - 2^32.
    const std::int64_t signedValue = value >= (std::uint64_t{1} << 31)
                                         ? static_cast<std::int64_t>(value) - (std::int64_t{1} << 32)
                                         : static_cast<std::int64_t>(value);
    // "$FFFFFFFF" gives 4294967295 - 4294967296 = -1, so the cast is always in range.
    return static_cast<std::int32_t>(signedValue);
  }

  bool negative = false;
  // A sign leads only to decimal digits: "-$1" is refused at the '$'.
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) {
    return std::nullopt;
  }
  std::int64_t magnitude = 0;
  for (std::size_t k = i; k < text.size(); ++k) {
    const char c = text[k];
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    magnitude = magnitude * 10 + (c - '0');
    // 2^31 itself passes here because "-2147483648" is valid; without the minus sign the range
    // check below refuses it.
    if (magnitude > (std::int64_t{1} << 31)) {
      return std::nullopt;
    }
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace vellomar::testing
