#pragma once

// The wavefront's lanes as GCC/Clang vector extensions: eight 32-bit lanes, lowered to whatever the file is
// compiled for (two SSE2 halves, one AVX2 register, NEON pairs, or plain scalar code).
// Include only from a kernel file; the backend lives in that file's unnamed namespace.

#include <cstdint>

#include "engine/EDigitsWavefront.h"

#if defined(__AVX__) && defined(__FMA__)
// Intrinsics only: always inlined, never emitted out of line, so nothing built here can stand in elsewhere.
#include <immintrin.h>
#endif

namespace vellomar::kernels {
namespace {

struct VectorLanes {
  typedef std::int32_t Int __attribute__((vector_size(32)));
  typedef float Float __attribute__((vector_size(32)));
  static_assert(sizeof(Int) / sizeof(std::int32_t) == wavefront::kLanes);

  // Braced, not Int{} + value: adding a float 0 is not free (it turns -0 into +0).
  [[gnu::always_inline]] static Int Splat(std::int32_t value) {
    return Int{value, value, value, value, value, value, value, value};
  }
  [[gnu::always_inline]] static Float SplatFloat(float value) {
    return Float{value, value, value, value, value, value, value, value};
  }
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
  // The divisor of each position: p + offset up to sliceEnd, 10 above it, 1 below 1.
  [[gnu::always_inline]] static Int SliceDivisors(Int p, Int offset, Int sliceEnd) {
    const Int above = p > sliceEnd;
    const Int below = p < 1;
    const Int d = ((p + offset) & ~above) | (Splat(10) & above);
    return (d & ~below) | (Splat(1) & below);
  }
  // [first, v0, ..., v6]; leaving receives v7.
  [[gnu::always_inline]] static Int RotateIn(Int v, std::int32_t first, std::int32_t& leaving) {
    leaving = v[7];
    return __builtin_shufflevector(v, Splat(first), 8, 0, 1, 2, 3, 4, 5, 6);
  }
  [[gnu::always_inline]] static std::int32_t LastLane(Int v) { return v[7]; }
  [[gnu::always_inline]] static std::int32_t LaneValue(Int v, int lane) { return v[lane]; }

  // The float wavefront's operations.
  using F = Float;
#if defined(__AVX__) && defined(__FMA__)
  static constexpr bool kFusedMultiplyAdd = true;
  // The kernel runs in round toward zero (MXCSR), for the toward-zero division.
  static constexpr bool kTowardZero = true;
  // Above the toward-zero limit the corrected division beats the integer one (4.4e9 against 3.8e9 division
  // steps per second on Zen 3).
  static constexpr bool kCorrectedPays = true;
#if defined(__AVX512F__)
  // The toward-zero division serves kNarrow's divisors too.
  static constexpr bool kTowardZeroNarrow = true;
  // The multiply-add with 2^23 saves the truncation, two operations on the Intel processors that have
  // AVX-512 (measured there 1.3x faster than the truncating division).
  static constexpr bool kTowardZeroByTruncation = false;
#else
  // Where kNarrow serves, it measured 11% faster on Zen 3 at 100000 digits (its reciprocal needs no
  // rounding up).
  static constexpr bool kTowardZeroNarrow = false;
  // On Zen 3 the truncation is one operation: the product and the truncation need no constant, where the
  // multiply-add with 2^23 and its subtraction need two and spill a register (measured 20% slower).
  static constexpr bool kTowardZeroByTruncation = true;
#endif
  class RoundingScope {
   public:
    RoundingScope() : saved_(_mm_getcsr()) { _mm_setcsr((saved_ & ~kRoundingBits) | kTowardZeroBits); }
    ~RoundingScope() { _mm_setcsr(saved_); }
    RoundingScope(const RoundingScope&) = delete;
    RoundingScope& operator=(const RoundingScope&) = delete;

   private:
    static constexpr unsigned kRoundingBits = 0x6000;  // MXCSR.RC
    static constexpr unsigned kTowardZeroBits = 0x6000;
    unsigned saved_;
  };
  [[gnu::always_inline]] static F ReciprocalUp(F d) {
    const F one = SplatF(1);
    const F rd = one / d;
    const Int below = _mm256_fnmadd_ps(rd, d, one) > SplatF(0);  // -1 where rd < 1/d
    return (F)((Int)rd - below);
  }
  [[gnu::always_inline]] static F MulAdd(F a, F b, F c) {
    return _mm256_fmadd_ps(a, b, c);
  }
  [[gnu::always_inline]] static F NegMulAdd(F a, F b, F c) {
    return _mm256_fnmadd_ps(a, b, c);
  }
  [[gnu::always_inline]] static F Trunc(F v) {
    return _mm256_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  }
#else
  // Not fused: the language mode keeps a*b + c as two roundings.
  static constexpr bool kFusedMultiplyAdd = false;
  static constexpr bool kTowardZero = false;
  static constexpr bool kTowardZeroNarrow = false;
  static constexpr bool kTowardZeroByTruncation = false;
  // Unfused, the corrected float division measured half the speed of the integer division (5.7e8 against
  // 1.05e9 division steps per second on Zen 3, SSE2 halves): past kNarrow, groups go wide.
  static constexpr bool kCorrectedPays = false;
  struct RoundingScope {};
  [[gnu::always_inline]] static F MulAdd(F a, F b, F c) {
    return a * b + c;
  }
  [[gnu::always_inline]] static F NegMulAdd(F a, F b, F c) {
    return c - a * b;
  }
  // Toward zero, through the integers: every value here is below 2^31.
  [[gnu::always_inline]] static F Trunc(F v) {
    return ToF(Truncate(v));
  }
#endif
  [[gnu::always_inline]] static F SplatF(float value) {
    return SplatFloat(value);
  }
  [[gnu::always_inline]] static F LaneMultiplesF(int step) {
    return ToF(LaneMultiples(step));
  }
  [[gnu::always_inline]] static F ToF(Int v) {
    return ToFloat(v);
  }
  [[gnu::always_inline]] static F MaxF(F a, F b) {
    const Int aGreater = a > b;
    return (F)(((Int)a & aGreater) | ((Int)b & ~aGreater));
  }
  [[gnu::always_inline]] static F SliceDivisors(F p, F offset, F sliceEnd) {
    const Int above = p > sliceEnd;
    const Int below = p < SplatF(1);
    const Int d = ((Int)(p + offset) & ~above) | ((Int)SplatF(10) & above);
    return (F)((d & ~below) | ((Int)SplatF(1) & below));
  }
  // Where r < 0: r += d, q -= 1. The compare treats -0 as 0.
  [[gnu::always_inline]] static void UndoOvershoot(F& q, F& r, F d) {
    const Int negative = r < SplatF(0);
    r += (F)((Int)d & negative);
    q -= (F)((Int)SplatF(1) & negative);
  }
  [[gnu::always_inline]] static F RotateIn(F v, float first, float& leaving) {
    leaving = v[7];
    return __builtin_shufflevector(v, SplatF(first), 8, 0, 1, 2, 3, 4, 5, 6);
  }
  [[gnu::always_inline]] static float LaneValue(F v, int lane) {
    return v[lane];
  }
};

}  // namespace
}  // namespace vellomar::kernels
