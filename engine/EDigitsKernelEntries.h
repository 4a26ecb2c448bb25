#pragma once

// The entry points of the compiled digit kernels. Internal to the engine and its tests; plain types only,
// because the kernel files that define them are compiled with their own instruction-set options.

#include <cstddef>
#include <cstdint>

namespace vellomar {

// The kernels' divisions, fastest first; each serves a wider range of divisors than the one before.
enum class KernelDivision : int {
  kNarrow = 0,     // float, one estimate: divisors up to the kernel's kNarrowDivisorLimit*
  kCorrected = 1,  // float, one estimate and one correction: divisors up to kFloatDivisorLimit
  kWide = 2,       // 32-bit integers, float estimate and one correction: every divisor up to 214748364
};

// The corrected float division's largest divisor: 10*d - 1 < 2^24.
inline constexpr std::int32_t kFloatDivisorLimit = 1677721;

}  // namespace vellomar

namespace vellomar::kernels {

// Each RunGroup* performs 8 * vectors (vectors 1..10) consecutive digit steps on a[1..n] and writes the
// digit characters, taken from digitChars, to out[0 .. 8*vectors-1]. The array ends exactly as that many
// DigitStep calls would leave it. The group takes the first division from `from` on that serves all of n's
// divisors (up to n + 1).
// Each Divide* divides x[i] by d[i] >= 1 for count pairs with the given division: exact for x <= 10*d - 1
// and d up to that division's limit.

void RunGroupScalar(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                    KernelDivision from);
void DivideScalar(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                  std::int32_t* remainders, std::size_t count, KernelDivision division);
extern const std::int32_t kNarrowDivisorLimitScalar;

#if defined(VELLOMAR_ENGINE_VECTOR)
void RunGroupVector(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                    KernelDivision from);
void DivideVector(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                  std::int32_t* remainders, std::size_t count, KernelDivision division);
extern const std::int32_t kNarrowDivisorLimitVector;
#endif

#if defined(VELLOMAR_ENGINE_AVX2)
void RunGroupAvx2(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                  KernelDivision from);
void DivideAvx2(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                std::int32_t* remainders, std::size_t count, KernelDivision division);
extern const std::int32_t kNarrowDivisorLimitAvx2;
#endif

}  // namespace vellomar::kernels
