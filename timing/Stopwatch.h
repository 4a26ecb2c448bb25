#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// The high-resolution counter as the calculation sees it: a tick rate and a reading. A frequency of 0 means
// the machine has no such counter. Handed in, so that a run can be driven by another counter.
class TickCounter {
 public:
  virtual ~TickCounter() = default;
  // Ticks per second; 0 when there is no counter.
  virtual std::int64_t QueryPerformanceFrequency() = 0;
  // The current reading, in ticks from an arbitrary origin.
  virtual std::int64_t QueryPerformanceCounter() = 0;
};

// The monotonic clock of the system.
TickCounter& SystemTickCounter();

// (toTicks - fromTicks) / frequency in extended precision. Frequency 0 raises EInvalidOp when the difference
// is 0 and EZeroDivide otherwise. A negative difference is no error.
long double ElapsedSeconds(std::int64_t fromTicks, std::int64_t toTicks, std::int64_t frequency);

// The general format with 4 significant digits and LocaleDecimalSeparator(): "0,5", "1,235E4", "1E-7".
std::string FormatSeconds(long double seconds);

// The same with a given separator. The value is first rounded to 18 significant digits (ties to even), then
// to 4 with a fifth digit of 5 rounding away from zero; trailing zeros go. Fixed notation from 0.0001 up to
// below 10000, scientific otherwise. "0" for either zero, "INF", "-INF", "NAN". Independent of any locale.
std::string FormatSeconds(long double seconds, char decimalSeparator);

// "Zeit: " + FormatSeconds(computeSeconds) + " s / " + FormatSeconds(displaySeconds) + " s".
std::string BuildTimeText(long double computeSeconds, long double displaySeconds);

// The decimal separator that FormatSeconds writes: one 8-bit character from the user's locale, "." when it
// cannot be read or does not fit one byte.
char LocaleDecimalSeparator();

// Reads the separator from the user's locale again, as at start-up; the window calls this when the desktop
// reports changed regional settings.
void RereadLocaleDecimalSeparator();

}  // namespace vellomar
