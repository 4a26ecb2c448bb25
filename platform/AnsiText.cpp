#include "platform/AnsiText.h"

#include <array>
#include <cstddef>

namespace vellomar {

namespace {

// Windows-1252 at 0x80-0x9F; the undefined five keep their own code.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char16_t FromByte(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte};
}

char ToByte(char32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
    return static_cast<char>(code);
  }
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == code) {
      return static_cast<char>(0x80 + i);
    }
  }
  return '?';
}

}  // namespace

QString FromAnsi(std::string_view text) {
  QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  QChar* out = result.data();
  for (const char c : text) {
    *out++ = QChar(FromByte(static_cast<unsigned char>(c)));
  }
  return result;
}

std::string ToAnsi(const QString& text) {
  std::string result;
  result.reserve(static_cast<std::size_t>(text.size()));
  const qsizetype length = text.size();
  for (qsizetype i = 0; i < length; ++i) {
    char32_t code = text[i].unicode();
    // A surrogate pair is one character; a lone half is one character the code page lacks.
    if (QChar::isHighSurrogate(code) && i + 1 < length && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    result += ToByte(code);
  }
  return result;
}

}  // namespace vellomar
