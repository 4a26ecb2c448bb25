#pragma once

#include <string>

namespace vellomar {

// The general format with 4 significant digits and LocaleDecimalSeparator(): "0,5", "1,235E4", "1E-7".
std::string FormatSeconds(long double seconds);

// The same with a given separator. The value is first rounded to 18 significant digits (ties to even), then
// to 4 with a fifth digit of 5 rounding away from zero; trailing zeros go. Fixed notation from 0.0001 up to
// below 10000, scientific otherwise. "0" for either zero, "INF", "-INF", "NAN". Independent of any locale.
std::string FormatSeconds(long double seconds, char decimalSeparator);

// "Zeit: " + FormatSeconds(computeSeconds) + " s / " + FormatSeconds(displaySeconds) + " s".
std::string BuildTimeText(long double computeSeconds, long double displaySeconds);

}  // namespace vellomar
