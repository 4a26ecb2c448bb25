#pragma once

// The entry points of the compiled digit kernels. Internal to the engine and its tests; plain types only,
// because the kernel files that define them are compiled with their own instruction-set options.

#include <cstddef>
#include <cstdint>

namespace vellomar {

// The kernels' divisions, fastest first; each serves a wider range of divisors than the one before.
enum class KernelDivision : int {
  kNarrow = 0,      // float, one estimate: divisors up to the kernel's narrowDivisorLimit
  kTowardZero = 1,  // float, one estimate rounded toward zero: up to the kernel's towardZeroDivisorLimit,
                    // and from towardZeroHighFirst to towardZeroHighLimit (0 where it has none; then it is
                    // kCorrected)
  kBiased = 2,      // float, one estimate toward zero with a bias per divisor: up to the kernel's
                    // biasedDivisorLimit, and from towardZeroHighFirst to biasedHighLimit (0 where it has
                    // none; then it is kCorrected)
  kCorrected = 3,   // float, divisors up to kFloatDivisorLimit: one estimate and one correction, or where the
                    // kernel runs toward zero a two-part reciprocal and none
  kDouble = 4,      // double lanes, one estimate, no correction: every divisor up to 214748364, where the
                    // kernel has them (else kWide)
  kWide = 5,        // 32-bit integers, float estimate and one correction: every divisor up to 214748364
};

// The corrected float division's largest divisor: 10*d - 1 < 2^24.
inline constexpr std::int32_t kFloatDivisorLimit = 1677721;

// The first divisor of the toward-zero division's second range: 2^20 + 1.
inline constexpr std::int32_t kTowardZeroHighFirst = 1048577;

// The digits of one group of the pipelined engine (a kernel's slice entry): 2000 is a whole number of
// them, so that every notification falls on a group boundary.
inline constexpr std::int32_t kSliceDigits = 80;

// A slice of the remainder array as a kernel sees it, for the pipelined engine: a[1..sliceEnd] are real
// positions, position p dividing by p + divisorOffset (1 for the whole array); a[sliceEnd+1..n] are virtual
// positions that divide by 10. Virtual positions holding c_1, c_2, ... (digits 0..9) pass c_g down as the
// carry into a[sliceEnd] for the g-th digit step of a group, and hold 0 once the group has passed them: a
// shift register that feeds a slice the carries coming from the positions above it.
struct SliceShape {
  std::int32_t divisorOffset;
  std::int32_t sliceEnd;
};

// What a kernel needs beyond the build's baseline instruction set, checked at run time.
enum class KernelNeeds : int {
  kBaseline = 0,
  kAvx2Fma = 1,       // AVX2 and FMA, with the YMM state saved by the operating system
  kAvx512 = 2,        // AVX-512 F, VL and DQ besides, with the ZMM state saved by the operating system
  kAvx512TwoFma = 3,  // the same, on a core with two 512-bit FMA units (see ProcessorFeatures.h)
};

// One compiled kernel of `lanes` digits per vector.
// group performs lanes * vectors (vectors 1..maxVectors) consecutive digit steps on a[1..n] and writes the
// digit characters, taken from digitChars, to out[0 .. lanes*vectors-1]. The array ends exactly as that many
// DigitStep calls would leave it. The group takes the first division from `from` on that serves all of n's
// divisors (up to n + 1).
// slice does the same with kSliceDigits digits on a slice (see SliceShape).
// divide divides x[i] by d[i] >= 1 for count pairs with the given division: exact for x <= 10*d - 1 and d
// up to that division's limit.
struct KernelEntries {
  void (*group)(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                KernelDivision from);
  void (*slice)(std::int32_t* a, std::int32_t n, char* out, const char* digitChars, KernelDivision from,
                const SliceShape& shape);
  void (*divide)(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                 std::int32_t* remainders, std::size_t count, KernelDivision division);
  // The largest divisors of the narrow, the toward-zero, the biased and the corrected division, and the
  // second range of the toward-zero and the biased one (0: none, or the groups never take it).
  std::int32_t narrowDivisorLimit;
  std::int32_t towardZeroDivisorLimit;
  std::int32_t towardZeroHighFirst;
  std::int32_t towardZeroHighLimit;
  std::int32_t biasedDivisorLimit;
  std::int32_t biasedHighLimit;
  std::int32_t correctedDivisorLimit;
  KernelNeeds needs;
  int lanes;       // digits per vector
  int maxVectors;  // vectors of a full group
};

}  // namespace vellomar

// A kernel file's one definition: the entries k<Name>Kernel of the wavefront on the file's lane backend.
// Used once at the end of each kernel file, inside namespace vellomar::kernels; the build lists the kernel
// names for the engine's table (VELLOMAR_DIGIT_KERNELS).
#define VELLOMAR_DIGIT_KERNEL(Name, Backend, Needs)                                    \
  extern const KernelEntries k##Name##Kernel;                                          \
  const KernelEntries k##Name##Kernel = {&wavefront::RunGroup<Backend>,                \
                                         &wavefront::RunSlice<Backend>,                \
                                         &wavefront::Divide<Backend>,                  \
                                         wavefront::NarrowDivisorLimit<Backend>(),     \
                                         wavefront::TowardZeroDivisorLimit<Backend>(), \
                                         wavefront::TowardZeroHighFirst<Backend>(),    \
                                         wavefront::TowardZeroHighLimit<Backend>(),    \
                                         wavefront::BiasedDivisorLimit<Backend>(),     \
                                         wavefront::BiasedHighLimit<Backend>(),        \
                                         wavefront::CorrectedDivisorLimit<Backend>(),  \
                                         Needs,                                        \
                                         Backend::kLanes,                              \
                                         Backend::kMaxVectors}
