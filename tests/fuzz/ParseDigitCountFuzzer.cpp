// libFuzzer target for ParseDigitCount: every byte string is a possible edit-box text.
//
// Checked for each input:
//  - the outcome (accepted with a value, or rejected) equals that of the tests' own reading of the grammar
//    (tests/support/DigitCountGrammar.h);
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
#include "tests/support/DigitCountGrammar.h"
#include "ui/DigitCount.h"

namespace {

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

  const std::optional<std::int32_t> expected = vellomar::testing::DigitCountByGrammar(text);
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
