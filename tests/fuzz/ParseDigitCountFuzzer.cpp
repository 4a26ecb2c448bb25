// libFuzzer target for ParseDigitCount: every byte string is a possible edit-box text.
//
// Checked for each input:
//  - the outcome (accepted with a value, or rejected) equals that of a small independent model of the
//    grammar below;
//  - an accepted value, written back in decimal with std::to_string, parses to the same value;
//  - a rejection is an EConvertError whose message is exactly "'" + text + "' is not a valid integer value";
//  - nothing else is ever thrown.
// Any violation prints the input, the expected and the actual outcome, and aborts, so libFuzzer keeps the
// input as a crash file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "runtime/Exceptions.h"
#include "ui/DigitCount.h"

namespace {

// The grammar, written as plainly as possible: blanks (code 32 only), then either an optional sign and
// decimal digits in the signed 32-bit range, or one of the prefixes $ x X 0x 0X and hexadecimal digits of a
// value below 2^32, read as two's complement. Nothing may follow the digits.
std::optional<std::int32_t> ModelParse(const std::string& text) {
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
      if (value >= (std::uint64_t{1} << 32)) {
        return std::nullopt;
      }
    }
    // Two's complement: 2^31 and above stand for value - 2^32.
    const std::int64_t signedValue = value >= (std::uint64_t{1} << 31)
                                         ? static_cast<std::int64_t>(value) - (std::int64_t{1} << 32)
                                         : static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(signedValue);
  }

  bool negative = false;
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

// Shows control characters and bytes above 126 as \xNN, so that every finding can be read and retyped.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127 && c != '\\') {
      out += c;
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", code);
      out += buffer;
    }
  }
  return out;
}

std::string Describe(const std::optional<std::int32_t>& outcome) {
  return outcome ? "accepted as " + std::to_string(*outcome) : "rejected";
}

[[noreturn]] void Finding(const std::string& text, const std::string& expected, const std::string& actual) {
  std::fprintf(stderr,
               "ParseDigitCount finding\n  input:    \"%s\" (%zu bytes)\n  expected: %s\n  actual:   %s\n",
               Printable(text).c_str(), text.size(), Printable(expected).c_str(), Printable(actual).c_str());
  std::abort();
}

// The outcome of the code under test; a rejection must carry exactly the message built from the text.
std::optional<std::int32_t> ActualParse(const std::string& text) {
  try {
    return vellomar::ParseDigitCount(text);
  } catch (const vellomar::EConvertError& e) {
    const std::string wanted = "'" + text + "' is not a valid integer value";
    if (e.Message() != wanted) {
      Finding(text, "EConvertError \"" + wanted + "\"", "EConvertError \"" + e.Message() + "\"");
    }
    return std::nullopt;
  } catch (const vellomar::Exception& e) {
    Finding(text, "a value or EConvertError", std::string(e.ClassName()) + " \"" + e.Message() + "\"");
  } catch (const std::exception& e) {
    Finding(text, "a value or EConvertError", std::string("std::exception \"") + e.what() + "\"");
  } catch (...) {
    Finding(text, "a value or EConvertError", "an exception of an unknown type");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::optional<std::int32_t> expected = ModelParse(text);
  const std::optional<std::int32_t> actual = ActualParse(text);
  if (expected != actual) {
    Finding(text, Describe(expected), Describe(actual));
  }

  if (actual) {
    const std::string decimal = std::to_string(*actual);
    const std::optional<std::int32_t> again = ActualParse(decimal);
    if (again != actual) {
      Finding(decimal, Describe(actual) + " (the decimal form of \"" + text + "\")", Describe(again));
    }
  }
  return 0;
}
