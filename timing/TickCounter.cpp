#include "timing/TickCounter.h"

#include <time.h>

#include <limits>

#include "runtime/Exceptions.h"

namespace vellomar {

// Every 64-bit tick count must convert to a seconds value without loss.
static_assert(std::numeric_limits<long double>::digits >= 64, "long double must carry a 64-bit significand");

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// CLOCK_MONOTONIC never goes backwards and is not moved by changes of the wall clock.
class MonotonicTickCounter final : public TickCounter {
 public:
  std::int64_t QueryPerformanceFrequency() override { return kNanosecondsPerSecond; }

  std::int64_t QueryPerformanceCounter() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
  }
};

}  // namespace

TickCounter& SystemTickCounter() {
  static MonotonicTickCounter counter;
  return counter;
}

long double ElapsedSeconds(std::int64_t fromTicks, std::int64_t toTicks, std::int64_t frequency) {
  // Two's-complement difference: a counter that wrapped past its largest value still gives the ticks
  // in between, and no reading can make the subtraction overflow.
  const auto difference =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(toTicks) - static_cast<std::uint64_t>(fromTicks));
  // Tested here rather than left to the processor, so that the process needs no floating-point traps.
  if (frequency == 0) {
    if (difference == 0) {
      throw EInvalidOp();
    }
    throw EZeroDivide();
  }
  return static_cast<long double>(difference) / static_cast<long double>(frequency);
}

}  // namespace vellomar
