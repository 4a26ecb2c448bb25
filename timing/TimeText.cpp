#include "timing/TimeText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/DecimalSeparator.h"

namespace vellomar {
namespace {

constexpr int kFigureDigits = 18;
constexpr int kShownDigits = 4;

// A positive finite magnitude as 0.D1D2...D18 x 10^exponent, with D1 not 0.
struct DecimalFigure {
  char digits[kFigureDigits];
  int exponent;
};

DecimalFigure EighteenDigitFigure(long double magnitude) {
  // std::to_chars with a precision is exact, rounds to nearest with ties to even and ignores the C locale.
  // It writes "D.DDDDDDDDDDDDDDDDDe+X" (sign always, at least two exponent digits).
  char text[48];
  const auto written =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kFigureDigits - 1);
  DecimalFigure figure{};
  figure.digits[0] = text[0];
  for (int i = 1; i < kFigureDigits; ++i) {
    figure.digits[i] = text[i + 1];
  }
  const char* exponentSign = text + kFigureDigits + 2;
  int powerOfTen = 0;
  std::from_chars(exponentSign + 1, written.ptr, powerOfTen);
  if (*exponentSign == '-') {
    powerOfTen = -powerOfTen;
  }
  // D.DDD x 10^p is 0.DDDD x 10^(p+1).
  figure.exponent = powerOfTen + 1;
  return figure;
}

// The x87 reads an exponent field of 0 with the integer bit set (a pseudo-denormal, which it never produces
// itself) as 1.f x 2^-16382, while std::to_chars would drop the integer bit. Such a value is re-encoded the
// way the processor reads it; every other value comes back unchanged.
long double AsTheProcessorReadsIt(long double value) {
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;
  std::memcpy(&significand, &value, sizeof significand);
  std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&value) + sizeof significand,
              sizeof signAndExponent);
  if ((signAndExponent & 0x7fff) == 0 && (significand >> 63) != 0) {
    // significand x 2^(1 - 16383 - 63): exact, and a normal number.
    const long double magnitude = std::ldexp(static_cast<long double>(significand), -16445);
    return (signAndExponent & 0x8000) != 0 ? -magnitude : magnitude;
  }
#endif
  return value;
}

void AppendInteger(std::string& text, int value) {
  char digits[12];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, written.ptr);
}

}  // namespace

std::string FormatSeconds(long double seconds) {
  return FormatSeconds(seconds, LocaleDecimalSeparator());
}

std::string FormatSeconds(long double seconds, char decimalSeparator) {
  seconds = AsTheProcessorReadsIt(seconds);
  if (std::isnan(seconds)) {
    return "NAN";
  }
  if (std::isinf(seconds)) {
    return seconds < 0 ? "-INF" : "INF";
  }
  if (seconds == 0) {
    return "0";
  }

  DecimalFigure figure = EighteenDigitFigure(std::fabs(seconds));
  int exponent = figure.exponent;

  // Four digits, the fifth rounding away from zero.
  int kept = 0;
  for (int i = 0; i < kShownDigits; ++i) {
    kept = kept * 10 + (figure.digits[i] - '0');
  }
  if (figure.digits[kShownDigits] >= '5') {
    ++kept;
    if (kept == 10000) {
      // 9999 + 1: the digit 1 one place higher.
      kept = 1000;
      ++exponent;
    }
  }
  char digits[kShownDigits];
  for (int i = kShownDigits - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + kept % 10);
    kept /= 10;
  }
  int count = kShownDigits;
  while (count > 1 && digits[count - 1] == '0') {
    --count;
  }

  std::string text;
  if (std::signbit(seconds)) {
    text += '-';
  }
  if (exponent >= 1 && exponent <= 4) {
    // Integer part of exponent places, filled up with zeros, then any digits left after the separator.
    const int integerDigits = exponent < count ? exponent : count;
    text.append(digits, integerDigits);
    text.append(exponent - integerDigits, '0');
    if (count > exponent) {
      text += decimalSeparator;
      text.append(digits + exponent, count - exponent);
    }
  } else if (exponent <= 0 && exponent >= -3) {
    text += '0';
    text += decimalSeparator;
    text.append(-exponent, '0');
    text.append(digits, count);
  } else {
    text += digits[0];
    if (count > 1) {
      text += decimalSeparator;
      text.append(digits + 1, count - 1);
    }
    text += 'E';
    AppendInteger(text, exponent - 1);
  }
  return text;
}

std::string BuildTimeText(long double computeSeconds, long double displaySeconds) {
  // Appended one after the other so that the computation value is converted first.
  std::string text = "Zeit: ";
  text += FormatSeconds(computeSeconds);
  text += " s / ";
  text += FormatSeconds(displaySeconds);
  text += " s";
  return text;
}

}  // namespace vellomar
