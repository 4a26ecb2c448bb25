#pragma once

// The wavefront's lanes as GCC/Clang vector extensions: eight 32-bit lanes, lowered to whatever the file is
// compiled for (two SSE2 halves, one AVX2 register, NEON pairs, or plain scalar code).
// Include only from a kernel file; the backend lives in that file's unnamed namespace.

#include <cstdint>

#include "engine/EDigitsWavefront.h"

namespace vellomar::kernels {
namespace {

struct VectorLanes {
  typedef std::int32_t Int __attribute__((vector_size(32)));
  typedef float Float __attribute__((vector_size(32)));
  static_assert(sizeof(Int) / sizeof(std::int32_t) == wavefront::kLanes);

  [[gnu::always_inline]] static Int Splat(std::int32_t value) { return Int{} + value; }
  [[gnu::always_inline]] static Float SplatFloat(float value) { return Float{} + value; }
  [[gnu::always_inline]] static Int LaneMultiples(std::int32_t step) {
    return Int{0, 1, 2, 3, 4, 5, 6, 7} * step;
  }
  [[gnu::always_inline]] static Int Load(const std::int32_t* values) {
    Int v;
    __builtin_memcpy(&v, values, sizeof v);
    return v;
  }
  [[gnu::always_inline]] static Float ToFloat(Int v) { return __builtin_convertvector(v, Float); }
  // Toward zero, as a float-to-int conversion does.
  [[gnu::always_inline]] static Int Truncate(Float v) { return __builtin_convertvector(v, Int); }
  [[gnu::always_inline]] static Int Max(Int a, Int b) {
    const Int aGreater = a > b;
    return (a & aGreater) | (b & ~aGreater);
  }
  // [first, v0, ..., v6]; leaving receives v7.
  [[gnu::always_inline]] static Int RotateIn(Int v, std::int32_t first, std::int32_t& leaving) {
    leaving = v[7];
    return __builtin_shufflevector(v, Splat(first), 8, 0, 1, 2, 3, 4, 5, 6);
  }
  [[gnu::always_inline]] static std::int32_t LastLane(Int v) { return v[7]; }
  [[gnu::always_inline]] static std::int32_t LaneValue(Int v, int lane) { return v[lane]; }
};

}  // namespace
}  // namespace vellomar::kernels
