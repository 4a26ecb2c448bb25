// libFuzzer target for FormatSeconds over every 80-bit extended bit pattern.
//
// Input: the first 10 bytes are the value as it lies in memory on x86 (64-bit significand, little-endian,
// then sign and 15-bit exponent); shorter inputs are padded with zero bytes. When an eleventh byte is present
// and odd, the value is instead a quotient like the ones ElapsedSeconds makes: the signed 64-bit integer in
// bytes 0-7 divided by 10^(byte 8 mod 28), rounded to extended. Such values lie on or next to the decimal
// ties that the rounding rules are about, which random bit patterns almost never hit.
//
// Encodings that the x87 does not produce as results are read the way the processor reads them as operands:
//  - pseudo-denormal (exponent field 0, integer bit 1): the value 1.f * 2^-16382, the same number as the
//    normal encoding with exponent field 1 (any arithmetic on it yields that normal number);
//  - unnormal (exponent field 1..32766, integer bit 0), pseudo-infinity and pseudo-NaN (exponent field 32767,
//    integer bit 0): invalid operands, treated like a NaN, so the text is "NAN".
//
// Checked for each input, with the separator that LocaleDecimalSeparator() gives at that moment:
//  1. the text has the shape of the format: "0", "INF", "-INF", "NAN", or an optional "-", 1 to 4 significant
//     digits with the separator only between digits, fixed notation for magnitudes from 0.0001 to below
//     10000, otherwise one digit, optional separator and digits, "E", optional "-" and an exponent without
//     leading zeros or "+";
//  2. with the separator replaced by ".", strtold in the C locale reads the whole text, and a finite number
//     comes back within the rounding of 4 significant digits of the input (checked exactly in decimal);
//  3. the text equals the one built here from the 18-digit decimal figure of the input by the plain rules
//     of the format (round the fifth digit half away from zero, drop trailing zeros, choose the notation).
// Any violation prints the bit pattern, the value, the expected and the actual text, and aborts.

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/DecimalSeparator.h"
#include "runtime/Exceptions.h"
#include "timing/TimeText.h"

namespace {

__extension__ typedef unsigned __int128 Uint128;

struct Pattern {
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;

  bool Negative() const { return (signAndExponent & 0x8000u) != 0; }
  unsigned Exponent() const { return signAndExponent & 0x7FFFu; }
  bool IntegerBit() const { return (significand >> 63) != 0; }
};

long double FromPattern(const Pattern& p) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &p.significand, 8);
  std::memcpy(bytes + 8, &p.signAndExponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

enum class Kind { kZero, kFinite, kInfinity, kNaN };

// What the value is, and the canonical encoding of the same number (see the header comment).
Kind Classify(const Pattern& p, Pattern& canonical) {
  canonical = p;
  if (p.Exponent() == 0x7FFF) {
    if (!p.IntegerBit()) {
      return Kind::kNaN;  // pseudo-infinity or pseudo-NaN
    }
    return (p.significand << 1) == 0 ? Kind::kInfinity : Kind::kNaN;
  }
  if (p.Exponent() == 0) {
    if (p.significand == 0) {
      return Kind::kZero;
    }
    if (p.IntegerBit()) {
      canonical.signAndExponent = static_cast<std::uint16_t>((p.signAndExponent & 0x8000u) | 1u);
    }
    return Kind::kFinite;
  }
  return p.IntegerBit() ? Kind::kFinite : Kind::kNaN;  // an unnormal is an invalid operand
}

// The decimal digits and exponent of a positive finite value, correctly rounded to `digits` significant
// digits by the C library (ties to even): value ~ 0.D1D2... * 10^x.
struct Decimal {
  std::string digits;
  int x = 0;
};

Decimal ToDecimal(long double magnitude, int digits) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.*Le", digits - 1, magnitude);
  Decimal d;
  const char* c = buffer;
  // Skip whatever decimal point the C library writes; only digits and the exponent matter.
  for (; *c != 'e' && *c != '\0'; ++c) {
    if (*c >= '0' && *c <= '9') {
      d.digits += *c;
    }
  }
  d.x = std::atoi(c + 1) + 1;
  return d;
}

// The text of the format, built from the 18-digit figure.
std::string ModelText(Kind kind, bool negative, long double magnitude, char separator) {
  switch (kind) {
    case Kind::kZero:
      return "0";
    case Kind::kNaN:
      return "NAN";
    case Kind::kInfinity:
      return negative ? "-INF" : "INF";
    case Kind::kFinite:
      break;
  }
  const Decimal d18 = ToDecimal(magnitude, 18);
  int four = std::stoi(d18.digits.substr(0, 4));
  int x = d18.x;
  if (d18.digits[4] >= '5') {
    ++four;
  }
  std::string digits = std::to_string(four);
  if (four == 10000) {
    digits = "1";
    ++x;
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
  }
  const int count = static_cast<int>(digits.size());

  std::string text = negative ? "-" : "";
  if (x >= -3 && x <= 4) {
    if (x >= 1) {
      text += digits.substr(0, static_cast<std::size_t>(std::min(x, count)));
      text.append(static_cast<std::size_t>(std::max(0, x - count)), '0');
      if (count > x) {
        text += separator;
        text += digits.substr(static_cast<std::size_t>(x));
      }
    } else {
      text += "0";
      text += separator;
      text.append(static_cast<std::size_t>(-x), '0');
      text += digits;
    }
  } else {
    text += digits[0];
    if (count > 1) {
      text += separator;
      text += digits.substr(1);
    }
    text += "E" + std::to_string(x - 1);
  }
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The shape of a finite nonzero text, and its digits and exponent: value = significant * 10^exponent.
struct Shape {
  std::string significant;  // the digits from the first to the last nonzero one
  int exponent = 0;         // of the last significant digit
};

// Returns an empty string when the text has the shape of the format, otherwise what is wrong with it.
std::string CheckShape(const std::string& text, char separator, Shape& shape) {
  if (text == "0" || text == "INF" || text == "-INF" || text == "NAN") {
    return "";
  }
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    ++i;
  }
  std::string integerPart;
  while (i < text.size() && IsDigit(text[i])) {
    integerPart += text[i++];
  }
  if (integerPart.empty()) {
    return "no digit at the start of the number";
  }
  if (integerPart.size() > 1 && integerPart[0] == '0') {
    return "a leading zero in the integer part";
  }
  std::string fraction;
  if (i < text.size() && text[i] == separator) {
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      fraction += text[i++];
    }
    if (fraction.empty()) {
      return "the separator is not followed by a digit";
    }
    if (fraction.back() == '0') {
      return "a trailing zero after the separator";
    }
  }
  bool scientific = false;
  int exponent = 0;
  if (i < text.size() && text[i] == 'E') {
    scientific = true;
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && text[i] == '-') {
      negativeExponent = true;
      ++i;
    }
    std::string exponentDigits;
    while (i < text.size() && IsDigit(text[i])) {
      exponentDigits += text[i++];
    }
    if (exponentDigits.empty() || exponentDigits[0] == '0' || exponentDigits.size() > 5) {
      return "an exponent that is empty, has a leading zero or is too long";
    }
    exponent = std::stoi(exponentDigits) * (negativeExponent ? -1 : 1);
  }
  if (i != text.size()) {
    return "unexpected characters after the number";
  }

  const std::string all = integerPart + fraction;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) {
    return "a zero other than \"0\"";
  }
  const std::size_t last = all.find_last_not_of('0');
  shape.significant = all.substr(first, last - first + 1);
  if (shape.significant.size() > 4) {
    return "more than 4 significant digits";
  }
  shape.exponent = exponent + static_cast<int>(integerPart.size()) - 1 - static_cast<int>(last);

  if (scientific) {
    if (integerPart.size() != 1 || integerPart[0] == '0') {
      return "scientific notation without one nonzero digit before the separator";
    }
    if (exponent >= -4 && exponent <= 3) {
      return "scientific notation for a magnitude from 0.0001 to below 10000";
    }
  } else {
    if (integerPart.size() > 4) {
      return "fixed notation for a magnitude of 10000 or more";
    }
    if (integerPart == "0" && first > 4) {
      return "fixed notation for a magnitude below 0.0001";
    }
  }
  return "";
}

std::string Power10(int e) {
  return e == 0 ? "1" : "1E" + std::to_string(e);
}

// |significant * 10^exponent - magnitude| within half a unit of the fourth significant digit of magnitude
// (plus the error of its 18-digit figure), computed exactly on a 36-digit expansion of magnitude.
bool WithinFourDigitRounding(const Shape& shape, long double magnitude, std::string& why) {
  const Decimal d36 = ToDecimal(magnitude, 36);
  // magnitude ~ A * 10^(d36.x - 36), with A the 36-digit integer; work in units of 10^(d36.x - 36).
  const Uint128 a = [&] {
    Uint128 v = 0;
    for (const char c : d36.digits) {
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
  }();
  const int shift = shape.exponent - (d36.x - 36);
  const int length = static_cast<int>(shape.significant.size());
  if (shift < 0 || shift + length > 38) {
    why = "the text's value is nowhere near " + Power10(d36.x - 1);
    return false;
  }
  Uint128 v = 0;
  for (const char c : shape.significant) {
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  for (int k = 0; k < shift; ++k) {
    v *= 10;
  }
  Uint128 pow = 1;
  for (int k = 0; k < 17; ++k) {
    pow *= 10;
  }
  // Half of 10^32 units is the 4-digit rounding; half of 10^18 units the 18-digit figure; 1 unit the
  // expansion.
  const Uint128 bound = 5 * pow * pow / 1000 + 5 * pow + 1;  // 5e31 + 5e17 + 1
  const Uint128 diff = v > a ? v - a : a - v;
  if (diff > bound) {
    why = "the text's value differs from the input by more than half a unit of the fourth digit";
    return false;
  }
  return true;
}

std::string PatternText(const Pattern& p) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "sign/exponent 0x%04X significand 0x%016llX", p.signAndExponent,
                static_cast<unsigned long long>(p.significand));
  return buffer;
}

[[noreturn]] void Finding(const Pattern& p, long double value, const std::string& what,
                          const std::string& expected, const std::string& actual) {
  std::fprintf(stderr,
               "FormatSeconds finding: %s\n  input:    %s (%.21Lg)\n  expected: \"%s\"\n  actual:   \"%s\"\n",
               what.c_str(), PatternText(p).c_str(), value, expected.c_str(), actual.c_str());
  std::abort();
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::fprintf(stderr, "FormatSeconds fuzzer: decimal separator '%c'\n", vellomar::LocaleDecimalSeparator());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  unsigned char bytes[10] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  if (size > 10 && (data[10] & 1) != 0) {
    std::int64_t ticks;
    std::memcpy(&ticks, bytes, 8);
    // Every power of ten up to 10^27 is exact in the 64-bit significand, so only the division rounds.
    long double frequency = 1;
    for (int k = bytes[8] % 28; k > 0; --k) {
      frequency *= 10;
    }
    const long double value = static_cast<long double>(ticks) / frequency;
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes, &value, sizeof bytes);
  }
  Pattern pattern;
  std::memcpy(&pattern.significand, bytes, 8);
  std::memcpy(&pattern.signAndExponent, bytes + 8, 2);

  Pattern canonical;
  const Kind kind = Classify(pattern, canonical);
  const long double reference = FromPattern(canonical);
  const long double magnitude = std::fabs(reference);

  const char separator = vellomar::LocaleDecimalSeparator();
  const std::string expected = ModelText(kind, pattern.Negative(), magnitude, separator);
  std::string text;
  try {
    text = vellomar::FormatSeconds(FromPattern(pattern));
  } catch (const vellomar::Exception& e) {
    Finding(pattern, reference, "it raised", expected, std::string(e.ClassName()) + " " + e.Message());
  } catch (const std::exception& e) {
    Finding(pattern, reference, "it raised", expected, e.what());
  }

  Shape shape;
  const std::string shapeError = CheckShape(text, separator, shape);
  if (!shapeError.empty()) {
    Finding(pattern, reference, "the text does not have the format's shape: " + shapeError, expected, text);
  }

  std::string dotted = text;
  for (char& c : dotted) {
    if (c == separator) {
      c = '.';
    }
  }
  errno = 0;
  char* end = nullptr;
  const long double parsed = strtold_l(dotted.c_str(), &end, CLocale());
  if (end != dotted.c_str() + dotted.size()) {
    Finding(pattern, reference, "strtold does not read the whole text \"" + dotted + "\"", expected, text);
  }
  const bool parsedOk = [&] {
    switch (kind) {
      case Kind::kZero:
        return parsed == 0;
      case Kind::kNaN:
        return std::isnan(parsed);
      case Kind::kInfinity:
        return std::isinf(parsed) && std::signbit(parsed) == pattern.Negative();
      case Kind::kFinite:
        break;
    }
    if (std::isnan(parsed) || parsed == 0 || std::signbit(parsed) != pattern.Negative()) {
      return false;
    }
    // Near the top of the range the 4-digit figure may lie beyond the largest extended value.
    if (std::isinf(parsed)) {
      return magnitude > LDBL_MAX * (1 - 5e-4L);
    }
    return std::fabs(std::fabs(parsed) - magnitude) <= magnitude * 5.0001e-4L + 2 * LDBL_TRUE_MIN;
  }();
  if (!parsedOk) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.21Lg", parsed);
    Finding(pattern, reference, std::string("the text reads back as ") + buffer, expected, text);
  }
  if (kind == Kind::kFinite) {
    std::string why;
    if (!WithinFourDigitRounding(shape, magnitude, why)) {
      Finding(pattern, reference, why, expected, text);
    }
  }

  if (text != expected) {
    Finding(pattern, reference, "the text differs from the format's rules", expected, text);
  }
  return 0;
}
