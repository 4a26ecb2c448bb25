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
  const KernelEntries* entries;  // defined in the kernel's own file

  // What this processor or its operating system lacks to execute the kernel ("AVX-512F", "ZMM state saved
  // by the operating system", ...), or nullptr where it runs.
  const char* missing() const;
  bool runs() const { return missing() == nullptr; }
  // lanes() * vectors digit steps on a[1..n] in one pass (vectors 1..maxVectors()), with the first division
  // from `from` on that serves n. See engine/EDigitsKernelEntries.h.
  void group(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
             KernelDivision from) const {
    entries->group(a, n, vectors, out, digitChars, from);
  }
  // kSliceDigits digit steps on a slice of the array, for the pipelined engine.
  void slice(std::int32_t* a, std::int32_t n, char* out, const char* digitChars, KernelDivision from,
             const SliceShape& shape) const {
    entries->slice(a, n, out, digitChars, from, shape);
  }
  // The kernel's division alone, for x[i] / d[i].
  void divide(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients, std::int32_t* remainders,
              std::size_t count, KernelDivision division) const {
    entries->divide(x, d, quotients, remainders, count, division);
  }
  // The largest divisor of the narrow division.
  std::int32_t narrowDivisorLimit() const { return entries->narrowDivisorLimit; }
  // The largest divisor of the toward-zero division, 0 where the kernel has none, and the first and the
  // last divisor of its second range.
  std::int32_t towardZeroDivisorLimit() const { return entries->towardZeroDivisorLimit; }
  std::int32_t towardZeroHighFirst() const { return entries->towardZeroHighFirst; }
  std::int32_t towardZeroHighLimit() const { return entries->towardZeroHighLimit; }
  // The largest divisor of the biased division and the last of its second range (which starts at
  // towardZeroHighFirst), 0 where the kernel has none.
  std::int32_t biasedDivisorLimit() const { return entries->biasedDivisorLimit; }
  std::int32_t biasedHighLimit() const { return entries->biasedHighLimit; }
  // The largest divisor of the corrected division, 0 where the groups never take it.
  std::int32_t correctedDivisorLimit() const { return entries->correctedDivisorLimit; }
  // Digits per vector (8 or 16), and the vectors of a full group: enough independent vectors per time step
  // to hide the division's latency.
  int lanes() const { return entries->lanes; }
  int maxVectors() const { return entries->maxVectors; }
};

// A notification interval is a whole number of the pipelined engine's groups, and of every kernel's vectors.
static_assert(ProgressInterval % kSliceDigits == 0 && kSliceDigits % 16 == 0);

// Every kernel compiled into this build, slowest first, whether or not this processor runs it.
std::span<const DigitKernel> DigitKernels();

// The last kernel of DigitKernels() that this processor runs: the fastest it has.
const DigitKernel& FastestDigitKernel();

// The last of kernels whose needs missing(needs) finds nothing lacking for; the first must run everywhere.
// FastestDigitKernel with this processor's answers (MissingProcessorFeature); tests give others.
const DigitKernel& ChooseDigitKernel(std::span<const DigitKernel> kernels,
                                     const char* (*missing)(KernelNeeds));

// The set-up every engine path shares: the term count n (or the refusal with EOutOfMemory), the array sized
// and filled, and the text allocated once at its full length with "2," in place.
std::string PrepareDigitRun(std::int32_t count, RemainderArray& remainders, std::int32_t& n);

// Digits from + 1 .. to on a[1..n] through the kernel's groups, the last few by the plain DigitStep; digit k
// (from 1) goes to digits[k - 1]. No notifications. Where n passes the reach of one of the kernel's faster
// divisions, each group of kSliceDigits runs as slices cut at the reach, so that the positions below it keep
// the faster division.
void RunDigitSteps(const DigitKernel& kernel, std::int32_t* a, std::int32_t n, char* digits,
                   std::int32_t from, std::int32_t to);

// Digits 1..count on a[1..n] as RunDigitSteps makes them, with a notification at every multiple of
// ProgressInterval that sees the array after its digit.
void RunWithNotifications(const DigitKernel& kernel, std::int32_t* a, std::int32_t n, char* digits,
                          std::int32_t count, const ProgressReceiver& progress);

// ComputeEDigits on the given kernel: the same set-up, then groups of digits through the kernel and the
// few digits left over by the plain DigitStep, with a notification at every multiple of ProgressInterval.
std::string ComputeEDigitsWith(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                               const ProgressReceiver& progress);

// ComputeEDigitsStreamed on the given kernel.
std::string ComputeEDigitsStreamedWith(const DigitKernel& kernel, std::int32_t count,
                                       RemainderArray& remainders, const DigitsReceiver& digits);

// ComputeEDigitsParallel on the given kernel with min(threads, n / minThreadLength) threads, each with at
// least minThreadLength positions; with fewer than two threads it is ComputeEDigitsWith.
std::string ComputeEDigitsPipelined(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                                    int threads, std::int32_t minThreadLength,
                                    const ProgressReceiver& progress);

// ComputeEDigitsParallel (the one with the text so far) on the given kernel rather than the fastest: the
// same result, thread fall-back and notifications, for a caller that chooses the kernel.
std::string ComputeEDigitsParallelWith(const DigitKernel& kernel, std::int32_t count,
                                       RemainderArray& remainders, int threads, const DigitsReceiver& digits,
                                       int* threadsUsed = nullptr);

// Where threads pay (engine_bench's Pipeline rows; the figures in docs/engine.md): at least kMinThreadLength
// positions per thread (each thread's cells add about two groups' length of time steps per group), and
// counts of at least kMinParallelCount.
inline constexpr std::int32_t kMinThreadLength = 320;
inline constexpr std::int32_t kMinParallelCount = 4000;

}  // namespace vellomar
