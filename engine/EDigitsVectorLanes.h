#pragma once

// The wavefront's lanes as GCC/Clang vector extensions: L 32-bit lanes (8 or 16), lowered to whatever the
// file is compiled for (SSE2 quarters, AVX2 registers, one AVX-512 register, NEON pairs, or scalar code).
// Include only from a kernel file; the backend lives in that file's unnamed namespace.

#include <cstdint>

#include "engine/EDigitsWavefront.h"

#if defined(__AVX__) && defined(__FMA__)
// Intrinsics only: always inlined, never emitted out of line, so nothing built here can stand in elsewhere.
#include <immintrin.h>
#endif

namespace vellomar::kernels {
namespace {

// The fused operations on one native register of floats or doubles (32 or, with AVX-512, 64 bytes).
#if defined(__AVX__) && defined(__FMA__)
template <class V>
constexpr bool IsDoubleVector() {
  return std::is_same_v<std::remove_cvref_t<decltype(V{}[0])>, double>;
}

template <class V>
[[gnu::always_inline]] inline V NativeMulAdd(V a, V b, V c) {
  if constexpr (sizeof(V) == 32 && IsDoubleVector<V>()) {
    return (V)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
  } else if constexpr (sizeof(V) == 32) {
    return (V)_mm256_fmadd_ps((__m256)a, (__m256)b, (__m256)c);
#if defined(__AVX512F__)
  } else if constexpr (sizeof(V) == 64 && IsDoubleVector<V>()) {
    return (V)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
  } else if constexpr (sizeof(V) == 64) {
    return (V)_mm512_fmadd_ps((__m512)a, (__m512)b, (__m512)c);
#endif
  } else {
    static_assert(sizeof(V) == 0, "no native register of this width");
  }
}

template <class V>
[[gnu::always_inline]] inline V NativeNegMulAdd(V a, V b, V c) {
  if constexpr (sizeof(V) == 32 && IsDoubleVector<V>()) {
    return (V)_mm256_fnmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
  } else if constexpr (sizeof(V) == 32) {
    return (V)_mm256_fnmadd_ps((__m256)a, (__m256)b, (__m256)c);
#if defined(__AVX512F__)
  } else if constexpr (sizeof(V) == 64 && IsDoubleVector<V>()) {
    return (V)_mm512_fnmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
  } else if constexpr (sizeof(V) == 64) {
    return (V)_mm512_fnmadd_ps((__m512)a, (__m512)b, (__m512)c);
#endif
  } else {
    static_assert(sizeof(V) == 0, "no native register of this width");
  }
}

template <class V>
[[gnu::always_inline]] inline V NativeTrunc(V v) {
  constexpr int kToZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
  if constexpr (sizeof(V) == 32 && IsDoubleVector<V>()) {
    return (V)_mm256_round_pd((__m256d)v, kToZero);
  } else if constexpr (sizeof(V) == 32) {
    return (V)_mm256_round_ps((__m256)v, kToZero);
#if defined(__AVX512F__)
  } else if constexpr (sizeof(V) == 64 && IsDoubleVector<V>()) {
    // The masked forms: the unmasked ones start from an undefined register, which GCC 12 warns about.
    return (V)_mm512_maskz_roundscale_pd(static_cast<__mmask8>(-1), (__m512d)v, kToZero);
  } else if constexpr (sizeof(V) == 64) {
    return (V)_mm512_maskz_roundscale_ps(static_cast<__mmask16>(-1), (__m512)v, kToZero);
#endif
  } else {
    static_assert(sizeof(V) == 0, "no native register of this width");
  }
}
#endif

// The vector types by width: attributes cannot take a template's lane count.
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef std::int32_t Int8 __attribute__((vector_size(32)));
typedef std::int32_t Int16 __attribute__((vector_size(64)));
typedef float Float8 __attribute__((vector_size(32)));
typedef float Float16 __attribute__((vector_size(64)));
typedef double Double4 __attribute__((vector_size(32)));
typedef double Double8 __attribute__((vector_size(64)));

template <int L>
struct VectorTypes;
template <>
struct VectorTypes<8> {
  using Int = Int8;
  using Float = Float8;
  using HalfInt = Int4;
  using HalfDouble = Double4;
};
template <>
struct VectorTypes<16> {
  using Int = Int16;
  using Float = Float16;
  using HalfInt = Int8;
  using HalfDouble = Double8;
};

// L double lanes as two halves of L/2, each a vector the file's registers hold (two AVX2 registers for 8
// lanes, two AVX-512 registers for 16): GCC splits a vector wider than a register through memory when it
// shuffles one, and the halves keep every operation on registers.
template <int L>
struct DoubleLanes {
  using Half = typename VectorTypes<L>::HalfDouble;
  Half lo;
  Half hi;

  friend DoubleLanes operator+(DoubleLanes a, DoubleLanes b) { return {a.lo + b.lo, a.hi + b.hi}; }
  friend DoubleLanes operator-(DoubleLanes a, DoubleLanes b) { return {a.lo - b.lo, a.hi - b.hi}; }
  friend DoubleLanes operator*(DoubleLanes a, DoubleLanes b) { return {a.lo * b.lo, a.hi * b.hi}; }
  friend DoubleLanes operator/(DoubleLanes a, DoubleLanes b) { return {a.lo / b.lo, a.hi / b.hi}; }
};

template <int L>
struct VectorLanes {
  static_assert(L == 8 || L == 16);
  static constexpr int kLanes = L;
  // Ten vectors per group: with 8 lanes they, their carry and the temporaries fill the 16 registers of
  // AVX2; with 16 lanes (AVX-512's 32 registers) the same ten keep twice the digits in flight.
  static constexpr int kMaxVectors = 10;

  using Int = typename VectorTypes<L>::Int;
  using Float = typename VectorTypes<L>::Float;
  using HalfInt = typename VectorTypes<L>::HalfInt;
  using HalfDouble = typename VectorTypes<L>::HalfDouble;
  using D = DoubleLanes<L>;

  // Braced, not Int{} + value: adding a float 0 is not free (it turns -0 into +0).
  template <class V, class E>
  [[gnu::always_inline]] static V SplatOf(E value) {
    if constexpr (sizeof(V) / sizeof(E) == 4) {
      return V{value, value, value, value};
    } else if constexpr (sizeof(V) / sizeof(E) == 8) {
      return V{value, value, value, value, value, value, value, value};
    } else {
      return V{value, value, value, value, value, value, value, value,
               value, value, value, value, value, value, value, value};
    }
  }
  [[gnu::always_inline]] static Int Splat(std::int32_t value) { return SplatOf<Int>(value); }
  [[gnu::always_inline]] static Float SplatFloat(float value) { return SplatOf<Float>(value); }
  [[gnu::always_inline]] static Int LaneMultiples(std::int32_t step) {
    if constexpr (L == 8) {
      return Int{0, 1, 2, 3, 4, 5, 6, 7} * step;
    } else {
      return Int{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} * step;
    }
  }
  [[gnu::always_inline]] static Int Load(const std::int32_t* values) {
    Int v;
    __builtin_memcpy(&v, values, sizeof v);
    return v;
  }
  [[gnu::always_inline]] static Float ToFloat(Int v) { return __builtin_convertvector(v, Float); }
  // Toward zero, as a float-to-int conversion does.
  [[gnu::always_inline]] static Int Truncate(Float v) { return __builtin_convertvector(v, Int); }
  template <class V>
  [[gnu::always_inline]] static V Select(V mask, V a, V b) {
    return (a & mask) | (b & ~mask);
  }
  [[gnu::always_inline]] static Int Max(Int a, Int b) { return Select<Int>(a > b, a, b); }
  // The divisor of each position: p + offset up to sliceEnd, 10 above it, 1 below 1.
  [[gnu::always_inline]] static Int SliceDivisors(Int p, Int offset, Int sliceEnd) {
    return Select<Int>(p < 1, Splat(1), Select<Int>(p > sliceEnd, Splat(10), p + offset));
  }
  // [first, v0, ..., v(L-2)]; leaving receives v(L-1).
  template <class V, class E>
  [[gnu::always_inline]] static V RotateOf(V v, E first) {
    const V f = SplatOf<V>(first);
    if constexpr (sizeof(V) / sizeof(E) == 4) {
      return __builtin_shufflevector(v, f, 4, 0, 1, 2);
    } else if constexpr (sizeof(V) / sizeof(E) == 8) {
      return __builtin_shufflevector(v, f, 8, 0, 1, 2, 3, 4, 5, 6);
    } else {
      return __builtin_shufflevector(v, f, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
    }
  }
  [[gnu::always_inline]] static Int RotateIn(Int v, std::int32_t first, std::int32_t& leaving) {
    leaving = v[L - 1];
    return RotateOf<Int>(v, first);
  }
  [[gnu::always_inline]] static std::int32_t LaneValue(Int v, int lane) { return v[lane]; }

  // The float wavefront's operations.
  using F = Float;
#if defined(__AVX__) && defined(__FMA__)
  static constexpr bool kFusedMultiplyAdd = true;
  // The kernel runs in round toward zero (MXCSR), for the toward-zero division.
  static constexpr bool kTowardZero = true;
  // Above the toward-zero limit the corrected division (here with a two-part reciprocal and no correction)
  // beats the integer one; the double division serves every divisor, but with two registers per vector it
  // measured slower than both: compiled and tested, taken only when asked for (KernelDivision::kDouble).
  // Figures: docs/engine.md, "Measured choices".
  static constexpr bool kCorrectedPays = true;
  static constexpr bool kDouble = true;
  static constexpr bool kDoublePays = false;
#if defined(__AVX512F__)
  // The toward-zero division serves kNarrow's divisors too, and on Intel's AVX-512 processors the
  // multiply-add with 2^23 saves the truncation, which takes two operations there. Neither choice has
  // been measured by this project (no AVX-512 processor to hand): they follow the instruction tables.
  static constexpr bool kTowardZeroNarrow = true;
  static constexpr bool kTowardZeroByTruncation = false;
#else
  // Where kNarrow serves, it measured faster at 100000 digits (its reciprocal needs no rounding up), and on
  // Zen 3 the truncation is one operation: the product and the truncation need no constant, where the
  // multiply-add with 2^23 and its subtraction need two and spill a register (docs/engine.md, "Measured
  // choices").
  static constexpr bool kTowardZeroNarrow = false;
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
  // 1/d rounded toward zero, raised by one ulp; only inside a RoundingScope (EDigitsWavefront.h).
  [[gnu::always_inline]] static F ReciprocalUp(F d) {
    return (F)((Int)(SplatF(1) / d) + Splat(1));
  }
  template <class V>
  static constexpr bool kIsDoubleLanes = std::is_same_v<V, DoubleLanes<L>>;
  template <class V>
  [[gnu::always_inline]] static V MulAdd(V a, V b, V c) {
    if constexpr (kIsDoubleLanes<V>) {
      return {NativeMulAdd(a.lo, b.lo, c.lo), NativeMulAdd(a.hi, b.hi, c.hi)};
    } else {
      return NativeMulAdd(a, b, c);
    }
  }
  template <class V>
  [[gnu::always_inline]] static V NegMulAdd(V a, V b, V c) {
    if constexpr (kIsDoubleLanes<V>) {
      return {NativeNegMulAdd(a.lo, b.lo, c.lo), NativeNegMulAdd(a.hi, b.hi, c.hi)};
    } else {
      return NativeNegMulAdd(a, b, c);
    }
  }
  template <class V>
  [[gnu::always_inline]] static V Trunc(V v) {
    if constexpr (kIsDoubleLanes<V>) {
      return {NativeTrunc(v.lo), NativeTrunc(v.hi)};
    } else {
      return NativeTrunc(v);
    }
  }
#else
  // Not fused: the language mode keeps a*b + c as two roundings.
  static constexpr bool kFusedMultiplyAdd = false;
  static constexpr bool kTowardZero = false;
  static constexpr bool kTowardZeroNarrow = false;
  static constexpr bool kTowardZeroByTruncation = false;
  // Unfused, the corrected float division measured half the speed of the integer division (docs/engine.md,
  // "Measured choices"): past kNarrow, groups go wide.
  static constexpr bool kCorrectedPays = false;
  // The double division is compiled, so that its tests run on every processor, but the groups take it only
  // when asked to (KernelDivision::kDouble); split into SSE2 halves it has not been measured to pay.
  static constexpr bool kDouble = true;
  static constexpr bool kDoublePays = false;
  struct RoundingScope {};
  template <class V>
  [[gnu::always_inline]] static V MulAdd(V a, V b, V c) {
    return a * b + c;
  }
  template <class V>
  [[gnu::always_inline]] static V NegMulAdd(V a, V b, V c) {
    return c - a * b;
  }
  // Toward zero, through the integers: every value here is below 2^31.
  [[gnu::always_inline]] static F Trunc(F v) {
    return ToF(Truncate(v));
  }
  [[gnu::always_inline]] static D Trunc(D v) {
    return {TruncHalf(v.lo), TruncHalf(v.hi)};
  }
  [[gnu::always_inline]] static HalfDouble TruncHalf(HalfDouble v) {
    return __builtin_convertvector(__builtin_convertvector(v, HalfInt), HalfDouble);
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
#if defined(__AVX__) && defined(__FMA__)
    // maxps is a > b ? a : b lane by lane, the select below in one operation, which GCC does not see.
    if constexpr (sizeof(F) == 32) {
      return (F)_mm256_max_ps((__m256)a, (__m256)b);
    }
#endif
    return (F)Select<Int>(a > b, (Int)a, (Int)b);
  }
  [[gnu::always_inline]] static F SliceDivisors(F p, F offset, F sliceEnd) {
    return (F)Select<Int>(p < SplatF(1), (Int)SplatF(1),
                          Select<Int>(p > sliceEnd, (Int)SplatF(10), (Int)(p + offset)));
  }
  // Where r < 0: r += d, q -= 1. The compare treats -0 as 0.
  [[gnu::always_inline]] static void UndoOvershoot(F& q, F& r, F d) {
    const Int negative = r < SplatF(0);
    r += (F)((Int)d & negative);
    q -= (F)((Int)SplatF(1) & negative);
  }
  [[gnu::always_inline]] static F RotateIn(F v, float first, float& leaving) {
    leaving = v[L - 1];
    return RotateOf<F>(v, first);
  }
#if defined(__AVX__) && defined(__FMA__)
  // The same on one AVX register of floats holding integers, with the conversions: every lane moves up by
  // one (vpermps), so the leaving one is lane 0, converted without an extraction; first is loaded and
  // converted in lane 0 alone and blended in, with no broadcast.
  [[gnu::always_inline]] static F RotateInConverting(F v, std::int32_t first,
                                                     std::int32_t& leaving) requires(sizeof(F) == 32) {
    const __m256 rotated = _mm256_permutevar8x32_ps((__m256)v, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6));
    leaving = _mm_cvttss_si32(_mm256_castps256_ps128(rotated));
    const __m128 firstLane = _mm_cvtepi32_ps(_mm_cvtsi32_si128(first));
    return (F)_mm256_blend_ps(rotated, _mm256_castps128_ps256(firstLane), 1);
  }
#endif
  [[gnu::always_inline]] static float LaneValue(F v, int lane) {
    return v[lane];
  }

  // The double wavefront's operations, on two halves of L/2 lanes.
  [[gnu::always_inline]] static HalfInt LowHalf(Int v) {
    if constexpr (L == 8) {
      return __builtin_shufflevector(v, v, 0, 1, 2, 3);
    } else {
      return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
    }
  }
  [[gnu::always_inline]] static HalfInt HighHalf(Int v) {
    if constexpr (L == 8) {
      return __builtin_shufflevector(v, v, 4, 5, 6, 7);
    } else {
      return __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
    }
  }
  [[gnu::always_inline]] static D SplatD(double value) {
    const HalfDouble half = SplatOf<HalfDouble>(value);
    return {half, half};
  }
  [[gnu::always_inline]] static D ToD(Int v) {
    return {__builtin_convertvector(LowHalf(v), HalfDouble),
            __builtin_convertvector(HighHalf(v), HalfDouble)};
  }
  [[gnu::always_inline]] static D LaneMultiplesD(int step) {
    return ToD(LaneMultiples(step));
  }
  [[gnu::always_inline]] static void StoreHalves(D& to, D v) {
    to.lo = v.lo;
    to.hi = v.hi;
  }
  [[gnu::always_inline]] static HalfDouble MaxHalf(HalfDouble a, HalfDouble b) {
    using Mask = decltype(a > b);
    return (HalfDouble)Select<Mask>(a > b, (Mask)a, (Mask)b);
  }
  [[gnu::always_inline]] static D MaxD(D a, D b) {
    return {MaxHalf(a.lo, b.lo), MaxHalf(a.hi, b.hi)};
  }
  [[gnu::always_inline]] static HalfDouble SliceHalf(HalfDouble p, HalfDouble offset, HalfDouble sliceEnd) {
    using Mask = decltype(p > sliceEnd);
    const HalfDouble one = SplatOf<HalfDouble>(1.0);
    const HalfDouble ten = SplatOf<HalfDouble>(10.0);
    return (HalfDouble)Select<Mask>(p < one, (Mask)one,
                                    Select<Mask>(p > sliceEnd, (Mask)ten, (Mask)(p + offset)));
  }
  [[gnu::always_inline]] static D SliceDivisors(D p, D offset, D sliceEnd) {
    return {SliceHalf(p.lo, offset.lo, sliceEnd.lo), SliceHalf(p.hi, offset.hi, sliceEnd.hi)};
  }
  // [first, v0, ..., v(L-2)] over both halves; leaving receives v(L-1).
  [[gnu::always_inline]] static D RotateIn(D v, double first, double& leaving) {
    leaving = v.hi[L / 2 - 1];
    return {RotateOf<HalfDouble>(v.lo, first), RotateOf<HalfDouble>(v.hi, v.lo[L / 2 - 1])};
  }
  [[gnu::always_inline]] static double LaneValue(D v, int lane) {
    return lane < L / 2 ? v.lo[lane] : v.hi[lane - L / 2];
  }
};

}  // namespace
}  // namespace vellomar::kernels
