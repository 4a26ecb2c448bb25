#pragma once

// The engine's compiled digit kernels, for the engine itself and for the tests that hold every kernel
// against the reference. Not part of the engine's public interface.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/EDigits.h"
#include "engine/EDigitsKernelEntries.h"

namespace vellomar {

struct DigitKernel {
  const char* name;
  // Whether this processor can execute the kernel.
  bool (*runs)();
  // 8 * vectors digit steps on a[1..n] in one pass (vectors 1..10), with the first division from `from` on
  // that serves n. See engine/EDigitsKernelEntries.h.
  void (*group)(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                KernelDivision from);
  // The kernel's division alone, for x[i] / d[i].
  void (*divide)(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                 std::int32_t* remainders, std::size_t count, KernelDivision division);
  // The largest divisor of the narrow division: 2^18 where the multiply-add is fused, else 2^17.
  const std::int32_t* narrowDivisorLimit;
};

// Digits per kernel vector, and the vectors of a full group: 80 digits, so that a notification interval is a
// whole number of groups, and enough independent vectors per time step to hide the division's latency.
inline constexpr int kKernelLanes = 8;
inline constexpr int kGroupVectors = 10;

// Every kernel compiled into this build, slowest first, whether or not this processor runs it.
std::span<const DigitKernel> DigitKernels();

// The last kernel of DigitKernels() that this processor runs: the fastest it has.
const DigitKernel& FastestDigitKernel();

// ComputeEDigits on the given kernel: the same set-up, then groups of digits through the kernel and the
// few digits left over by the plain DigitStep, with a notification at every multiple of ProgressInterval.
std::string ComputeEDigitsWith(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                               const ProgressReceiver& progress);

}  // namespace vellomar
