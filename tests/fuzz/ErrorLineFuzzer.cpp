// libFuzzer target for the error line: every byte string is a possible message (a count text or an option
// echoed into it).
//
// Checked for each input:
//  - into a pipe or a file the line is "vellomar-cli: " + the bytes + "\n", byte for byte;
//  - for a terminal it has the same frame, and between prefix and newline it is well-formed UTF-8 holding
//    no C0 control, no DEL and no C1 control (U+0080..U+009F), so that nothing in it drives a terminal;
//  - the escapes read back ("\\" a backslash, "\a".."\r" the codes 7 to 13, "\ooo" one byte) give exactly
//    the input, so that the escaped line loses nothing and is unambiguous;
//  - a text with nothing to escape (well-formed UTF-8 without controls or backslashes) is left as it is.
// Any violation prints the input, the expected and the actual line, and aborts, so libFuzzer keeps the input
// as a crash file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cli/ErrorLine.h"

namespace {

constexpr std::string_view kPrefix = "vellomar-cli: ";

// Control characters and bytes above 126 as \xNN, so that every finding can be read and retyped.
std::string Printable(std::string_view text) {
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

[[noreturn]] void Finding(std::string_view text, const char* what, std::string_view actual) {
  std::fprintf(stderr, "ErrorLine finding: %s\n  input:  \"%s\" (%zu bytes)\n  actual: \"%s\"\n", what,
               Printable(text).c_str(), text.size(), Printable(actual).c_str());
  std::abort();
}

// The code points of well-formed UTF-8 text, by the table of RFC 3629 (written out here, apart from the
// code under test); nullopt for anything else. Calls onCodePoint for each.
template <class OnCodePoint>
bool DecodeUtf8(std::string_view text, OnCodePoint onCodePoint) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;
    if (b(0) < 0x80) {
      length = 1;
      value = b(0);
    } else if ((b(0) & 0xE0) == 0xC0) {
      length = 2;
      value = b(0) & 0x1F;
      least = 0x80;
    } else if ((b(0) & 0xF0) == 0xE0) {
      length = 3;
      value = b(0) & 0x0F;
      least = 0x800;
    } else if ((b(0) & 0xF8) == 0xF0) {
      length = 4;
      value = b(0) & 0x07;
      least = 0x10000;
    } else {
      return false;
    }
    if (i + length > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if ((b(k) & 0xC0) != 0x80) {
        return false;
      }
      value = (value << 6) | (b(k) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    onCodePoint(value);
    i += length;
  }
  return true;
}

bool IsControl(std::uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// The bytes that the escapes stand for; nullopt where a backslash starts no escape.
std::optional<std::string> Unescape(std::string_view escaped) {
  static constexpr std::string_view kNamed = "abtnvfr";
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      out += escaped[i];
      continue;
    }
    if (++i == escaped.size()) {
      return std::nullopt;
    }
    const char c = escaped[i];
    if (c == '\\') {
      out += '\\';
    } else if (kNamed.find(c) != std::string_view::npos) {
      out += static_cast<char>(7 + kNamed.find(c));
    } else if (i + 2 < escaped.size() && c >= '0' && c <= '3' && escaped[i + 1] >= '0' &&
               escaped[i + 1] <= '7' && escaped[i + 2] >= '0' && escaped[i + 2] <= '7') {
      out += static_cast<char>((c - '0') * 64 + (escaped[i + 1] - '0') * 8 + (escaped[i + 2] - '0'));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The message part of a line: what lies between the prefix and the final newline.
std::string_view Framed(std::string_view text, std::string_view line) {
  if (line.size() < kPrefix.size() + 1 || line.substr(0, kPrefix.size()) != kPrefix || line.back() != '\n') {
    Finding(text, "the line is not \"vellomar-cli: \" ... \"\\n\"", line);
  }
  return line.substr(kPrefix.size(), line.size() - kPrefix.size() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string plain = vellomar::ErrorLine(text, false);
  if (Framed(text, plain) != text) {
    Finding(text, "into a pipe the message changed", plain);
  }

  const std::string forTerminal = vellomar::ErrorLine(text, true);
  const std::string_view escaped = Framed(text, forTerminal);
  bool controlFound = false;
  if (!DecodeUtf8(escaped, [&](std::uint32_t c) { controlFound = controlFound || IsControl(c); })) {
    Finding(text, "the terminal's line is not well-formed UTF-8", forTerminal);
  }
  if (controlFound) {
    Finding(text, "a control character reaches the terminal", forTerminal);
  }
  const std::optional<std::string> back = Unescape(escaped);
  if (!back) {
    Finding(text, "a backslash that starts no escape", forTerminal);
  }
  if (*back != text) {
    Finding(text, "the escapes do not read back as the input", forTerminal);
  }

  bool plainText = text.find('\\') == std::string::npos;
  plainText = DecodeUtf8(text, [&](std::uint32_t c) { plainText = plainText && !IsControl(c); }) && plainText;
  if (plainText && escaped != text) {
    Finding(text, "a text with nothing to escape was changed", forTerminal);
  }
  return 0;
}
