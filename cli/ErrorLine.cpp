/*
 * Builds the program's error line and, for a terminal, rewrites what the terminal could act on as
 * backslash escapes. The escaper walks the text once: bytes from 0x80 up go through the UTF-8
 * decoder, whose length and code point decide between copying the sequence whole and escaping it,
 * while ASCII is handled byte by byte. No state is kept between calls.
 */
#include "cli/ErrorLine.h"

#include <cstdint>

#include "cli/CliArguments.h"

namespace vellomar {

namespace {

// Three digits even for small values, so that a digit following in the text is not read as part of
// the escape: 0x1B gives 0, 3, 3.
void AppendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at text[i] (lead byte 0x80 or above), or 0 when it is not
// one: no overlong forms, no surrogates, nothing above U+10FFFF. codePoint gets its value.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, std::uint32_t& codePoint) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // These bound the second byte alone, where overlong forms, surrogates and too large values show:
  // after 0xED, 0xA0 would begin U+D800, so high drops to 0x9F.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The length is tested first, so that a sequence cut off by the end of the text is never read
  // past it.
  if (i + length > text.size() || byte(1) < low || byte(1) > high) {
    return 0;
  }
  // Keeps the lead byte's payload bits: for length 2 the mask is 0x1F, so 0xC2 0x9B decodes to
  // 0x9B.
  codePoint = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsContinuation(byte(k))) {
      return 0;
    }
    codePoint = (codePoint << 6) | (byte(k) & 0x3F);
  }
  return length;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  static constexpr char kNamed[] = "abtnvfr";  // for the codes 7 to 13
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      std::uint32_t codePoint = 0;
      const std::size_t length = Utf8SequenceAt(text, i, codePoint);
      if (length == 0 || codePoint <= 0x9F) {
        // A stray byte alone, or all bytes of a C1 control, as octal.
        const std::size_t escaped = length == 0 ? 1 : length;
        for (std::size_t k = 0; k < escaped; ++k) {
          AppendOctal(out, static_cast<unsigned char>(text[i + k]));
        }
        i += escaped;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    if (byte >= 7 && byte <= 13) {
      out += '\\';
      out += kNamed[byte - 7];
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendOctal(out, byte);
    } else if (byte == '\\') {
      out += "\\\\";
    } else {
      out += static_cast<char>(byte);
    }
    ++i;
  }
  return out;
}

std::string ErrorLine(std::string_view message, bool forTerminal) {
  std::string line = std::string(kCliProgramName) + ": ";
  if (forTerminal) {
    line += EscapeControlCharacters(message);
  } else {
    line += message;
  }
  line += '\n';
  return line;
}

}  // namespace vellomar
