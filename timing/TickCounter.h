#pragma once

#include <cstdint>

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

}  // namespace vellomar
