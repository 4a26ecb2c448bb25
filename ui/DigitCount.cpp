#include "ui/DigitCount.h"

#include <limits>

#include "runtime/Exceptions.h"

namespace vellomar {

namespace {

[[noreturn]] void ThrowNotAnInteger(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}

// The value of a hexadecimal digit, or -1. Compares ranges instead of indexing a table, so any 8-bit
// character is safe.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::int32_t ParseDigitCount(const std::string& text) {
  const std::size_t end = text.size();
  std::size_t i = 0;
  while (i < end && text[i] == ' ') {
    ++i;
  }
  if (i == end) {
    ThrowNotAnInteger(text);
  }

  std::size_t prefixLength = 0;
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    prefixLength = 1;
  } else if (text[i] == '0' && i + 1 < end && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    prefixLength = 2;
  }

  if (prefixLength > 0) {
    i += prefixLength;
    if (i == end) {
      ThrowNotAnInteger(text);
    }
    // Checked after every digit, so leading zeros cost nothing and the value never leaves 64 bits.
    std::uint64_t value = 0;
    for (; i < end; ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) {
        ThrowNotAnInteger(text);
      }
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > std::numeric_limits<std::uint32_t>::max()) {
        ThrowNotAnInteger(text);
      }
    }
    // The 32 bits as two's complement; the conversion is modular since C++20.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
    if (i == end) {
      ThrowNotAnInteger(text);
    }
  }
  // The magnitude may reach 2^31 only for a negative value.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : std::numeric_limits<std::int32_t>::max();
  std::uint64_t magnitude = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') {
      ThrowNotAnInteger(text);
    }
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > limit) {
      ThrowNotAnInteger(text);
    }
  }
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(value);
}

}  // namespace vellomar
