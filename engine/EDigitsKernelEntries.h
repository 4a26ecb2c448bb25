#pragma once

// The entry points of the compiled digit kernels. Internal to the engine and its tests; plain types only,
// because the kernel files that define them are compiled with their own instruction-set options.

#include <cstddef>
#include <cstdint>

namespace vellomar::kernels {

// Each RunGroup* performs 8 * vectors (vectors 1..10) consecutive digit steps on a[1..n] and writes the
// digit characters, taken from digitChars, to out[0 .. 8*vectors-1]. The array ends exactly as that many
// DigitStep calls would leave it. It uses the narrow division when n allows it, unless wide forces the wide
// one.
// Each Divide* divides x[i] by d[i] >= 1 for count pairs with the kernel's division (wide or narrow): exact
// for x <= 10*d - 1 and d <= 214748364 (wide) or d <= 2^17 (narrow).

void RunGroupScalar(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                    bool wide);
void DivideScalar(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                  std::int32_t* remainders, std::size_t count, bool wide);

#if defined(VELLOMAR_ENGINE_VECTOR)
void RunGroupVector(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                    bool wide);
void DivideVector(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                  std::int32_t* remainders, std::size_t count, bool wide);
#endif

#if defined(VELLOMAR_ENGINE_AVX2)
void RunGroupAvx2(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars, bool wide);
void DivideAvx2(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                std::int32_t* remainders, std::size_t count, bool wide);
#endif

}  // namespace vellomar::kernels
