#pragma once

// The wavefront digit kernel, written once over a lane backend and compiled once per instruction set (see
// EDigitsKernel*.cpp). Every backend is defined in an unnamed namespace of its own file, so each file's
// instantiations stay its own and no code built for one instruction set can stand in for another's.
// This header includes nothing that could be instantiated with a file's special compile options.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/EDigitsKernelEntries.h"

namespace vellomar::wavefront {

// A backend B gives the lanes per vector (B::kLanes, digit steps that one vector carries side by side) and
// the vectors of a full group (B::kMaxVectors); a group is B::kLanes * vectors consecutive digits.
// Slots of the divisor ring; a power of two above every backend's kMaxVectors.
inline constexpr int kRingSlots = 16;

using Division = KernelDivision;
using enum KernelDivision;

// The integer wavefront's division, for the divisors beyond the float wavefront's reach: exact for every
// dividend x <= 10*j + 9 and divisor d = j + 1 that a digit step forms, up to d = 214748364 (j up to
// 214748363, the largest term count), so that q = x div d is 0..9, q <= x/d < q + 1 and x/d < 10. It
// estimates q from x * rf + bias in float, where rf is the float reciprocal of d; it needs only that each
// float operation rounds with a relative error under u = 2^-23 (true in every rounding mode; round-to-nearest
// halves it) and that every value is a normal float or 0. The multiply-add may be fused or not.
//
// Bias 1 - 2^-10, and one compare-and-adjust.
//   xf = x(1+e1), df = d(1+e2), rf = (1/df)(1+e3), |ei| < u, so xf*rf = (x/d)(1+e), |e| < 3.01u; if not
//   fused, the rounded product adds one more factor, |e| < 4.01u. With x/d < 10 the product is within
//   40.1u of x/d. The sum with 1 - 2^-10 lies below 11.01 and rounds within 11.01u. So the estimate is
//   within E = 52u < 6.2e-6 of x/d + 1 - 2^-10, and 2^-10 > 157 E. Hence
//     estimate > q + 1 - 2^-10 - E > q   and   estimate < x/d + 1 - 2^-10 + E < q + 2,
//   and truncation gives q1 = q or q1 = q + 1. Then r1 = x - q1*d is r or r - d: r1 < 0 exactly when q1
//   overshot, which one compare-and-adjust undoes. All integers stay in signed 32 bits: q1*d <= 10*d <=
//   2147483640 and r1 >= -d.
//
// Lanes outside positions 1..n: above n they divide x = 0 (the estimate is then the bias alone, and
// truncates to 0 for any d), below 1 their divisor is clamped to 1 and they divide their own digit x <= 9 by
// 1 (the case j = 0), which keeps the digit.
inline constexpr float kWideBias = 1.0f - 1.0f / 1024.0f;  // 1 - 2^-10

// Exact quotient and remainder of x / d, lane by lane, given rcp = Reciprocal(d).
template <class B>
[[gnu::always_inline]] inline void DivideLanes(typename B::Int x, typename B::Int d, typename B::Float rcp,
                                               typename B::Int& quotient, typename B::Int& remainder) {
  const typename B::Int q1 = B::Truncate(B::ToFloat(x) * rcp + B::SplatFloat(kWideBias));
  const typename B::Int r1 = x - q1 * d;
  const typename B::Int overshot = r1 >> 31;  // -1 where q1 = q + 1, else 0
  remainder = r1 + (d & overshot);
  quotient = q1 + overshot;
}

template <class B>
[[gnu::always_inline]] inline typename B::Float Reciprocal(typename B::Int d) {
  return B::SplatFloat(1.0f) / B::ToFloat(d);
}

// The float wavefront's divisions. Below 2^24 every integer is a float, and every value a digit step forms
// is an integer: the remainder r <= j, the carry c <= 9, x = 10*r + c <= 10*j + 9 < 10*d, the quotient q
// and q*d <= x. So the whole step runs on floats, with the remainders and carries kept as floats:
//   x = fma(r, 10, c)   q = trunc(estimate of x/d)   r' = fnma(q, d, x) = x - q*d   [kCorrected: adjust]
// x and r' are exact whether the multiply-adds are fused or not: 10*r and q*d are integers below 2^24, and
// so are their sums. Only q rests on an estimate.
//
// Every operation rounds in the current rounding mode, whichever of the four it is: fl(y) is then monotone
// in y and exact for a float y, and |fl(y) - y| < ulp(y). Values are normal floats or 0 (d <= 2^24, so 1/d
// >= 2^-24). For a reciprocal rf of d with |rf - 1/d| < ulp(1/d) <= 2^-23/d, and x < 10*d, write
//   |x*rf - x/d| < (x/d) * 2^-23 < A = 10 * 2^-23 = 1.1921e-6.
// Write x/d = q + r/d with 0 <= r/d <= 1 - 1/d. Truncation gives q when q <= t < q + 1 for the estimate t;
// as q and pred(q + 1) are floats and rounding is monotone, it is enough that the unrounded value y lies in
// [q, pred(q + 1)], and pred(q + 1) >= q + 1 - 2^-20 for q + 1 <= 10.
//
// kNarrow with a fused multiply-add (B::kFusedMultiplyAdd), for d <= 2^18: t = fl(x*rf + bias), rounded
// once, with rf = fl(1/d) and bias 3 * 2^-21 = 1.4305e-6:
//   y > q - A + bias > q, because bias > A.
//   y < q + 1 - 1/d + A + bias <= q + 1 - 2^-20 when 1/d >= 2^-20 + A + bias = 3.576e-6; 2^-18 = 3.815e-6.
// kNarrow otherwise, for d <= 2^17: t = fl(fl(x*rf) + bias) with rf = fl(1/d) and bias 2^-18 = 3.815e-6
// (the product p = fl(x*rf) < 16 first, |p - x*rf| < 2^-20; if the compiler fuses them, better still):
//   y > q - A - 2^-20 + bias > q, because bias > A + 2^-20 = 2.146e-6.
//   y < q + 1 - 1/d + A + 2^-20 + bias <= q + 1 - 2^-20 when 1/d >= 2 * 2^-20 + A + bias = 6.914e-6;
//   2^-17 = 7.629e-6.
// kCorrected, fused or not: t = fl(x*rf + 1/2) (one or two roundings), rf = fl(1/d), for d <=
// kFloatDivisorLimit = 1677721 (10*d - 1 < 2^24).
//   y lies within A + 2^-20 < 2.2e-6 of x/d + 1/2, so q < y < q + 2 - 2^-20, and the truncation q1 is q or
//   q + 1. r1 = x - q1*d is then exact (|r1| < d, and q1*d <= 10*d < 2^24 for the unfused product): r1 = r,
//   or r1 = r - d < 0 where q1 overshot, which one compare (r1 < 0, so that a -0 from round-down counts as
//   0) and adjust undoes: r = r1 + d, q = q1 - 1.
//
// kTowardZero, where the backend has it (B::kTowardZero: the kernel runs with the rounding mode set to round
// toward zero, and the multiply-add is fused), for every divisor up to kTowardZeroDivisorLimit = 937874 and
// those from kTowardZeroHighFirst = 2^20 + 1 to kTowardZeroHighLimit = 1326355 (kCorrected on such a backend
// is the two-part division below): rf = 1/d rounded up, and
//   qb = fl_rz(x*rf + 2^23)   q1 = qb - 2^23
// in one fused multiply-add and one subtraction, where the other divisions take a multiply-add and a
// truncation. For 2^(k-1) < d <= 2^k, 1/d lies in [2^-k, 2^-(k-1)), where the floats are 2^-(k+23) apart,
// so 1/d < rf < 1/d + 2^-(k+23) where 1/d is not a float (where it is, see the reciprocal below). With x
// <= 10*d - 1 and x/d = q + r/d, r <= d - 1,
//   q <= x/d <= x*rf < x/d + (10*d - 1) * 2^-(k+23) <= q + 1 - 1/d + (10*d - 1) * 2^-(k+23),
// so x*rf < q + 1 wherever (10*d - 1) * d <= 2^(k+23): for every d <= 2^19 (k <= 19, so 10 * 2^k < 2^23
// and (10*d - 1) * d < 10 * 2^(2k) < 2^(k+23)); for 2^19 < d <= 937874 (k = 20, (10*d - 1) * d <= 2^43);
// and for 2^20 < d <= 1326355 (k = 21, (10*d - 1) * d <= 2^44). Between 937874 and 2^20, and past 1326355,
// the bound fails (the reciprocal of a divisor just below a power of two is the least precise of its
// binade); those divisors take kCorrected.
// The fused sum x*rf + 2^23 lies in [2^23, 2^24), where the floats are the integers, and rounding toward
// zero takes its floor: qb = 2^23 + floor(x*rf), and qb - 2^23 is exact; with q <= x*rf < q + 1 that is q,
// with no correction. The remainder r' = fnma(q1, d, x) and the next dividend are exact in any mode
// (integers below 2^24).
// Where the truncation is one operation (B::kTowardZeroByTruncation, AVX2 on Zen 3), the same bound serves
// a product and a truncation instead, with no constant: q1 = trunc(fl_rz(x*rf)). q is a float and
// rounding toward zero is monotone and never rounds up, so q <= fl_rz(x*rf) <= x*rf < q + 1, and the
// truncation is q.
// The reciprocal in one division and one integer add, as the kernel runs toward zero: rf = fl_rz(1/d)
// raised by one ulp (its bit pattern plus 1; 1/d is a normal float, at most 1). Where 1/d is not a float,
// fl_rz(1/d) < 1/d < rf, the floats next to it, so rf is 1/d rounded up and rf - 1/d < 2^-(k+23), as
// above. Where it is, d = 2^k and rf = 1/d + 2^-(k+23) exactly; then the bound above holds if (10*d - 1)
// * 2^-(k+23) < 1/d, that is 10 * 2^k - 1 < 2^23: every power of two up to 2^19, and 2^20 lies in neither
// range. So x*rf < q + 1 for every divisor of both ranges.
//
// Lanes outside positions 1..n: above n they divide x = 0, whose estimate is the bias alone (below 1, so q
// = 0 and r = 0 for any d), and below 1 their divisor is 1 (rf = 1 + 2^-23 toward zero, else exactly 1)
// and they divide their own digit x <= 9, which the estimate keeps: q = x, r = 0 (d = 1 = 2^0 is one of
// the divisors above).
static_assert(10 * kFloatDivisorLimit - 1 < (1 << 24));
inline constexpr float kNarrowBiasFused = 3.0f / 2097152.0f;  // 3 * 2^-21
inline constexpr float kNarrowBias = 1.0f / 262144.0f;        // 2^-18
inline constexpr float kCorrectedBias = 0.5f;
inline constexpr std::int32_t kTowardZeroDivisorLimit = 937874;
inline constexpr std::int32_t kTowardZeroHighLimit = 1326355;
// Each limit the largest d of its range with (10*d - 1) * d <= 2^(k+23), the lower one in the range below it.
constexpr bool TowardZeroBoundHolds(std::int64_t d, int k) {
  return (10 * d - 1) * d <= (std::int64_t{1} << (k + 23));
}
static_assert(10 * (std::int64_t{1} << 19) <= (1 << 23), "every d <= 2^19");
static_assert(TowardZeroBoundHolds(kTowardZeroDivisorLimit, 20) &&
              !TowardZeroBoundHolds(kTowardZeroDivisorLimit + 1, 20) && kTowardZeroDivisorLimit < (1 << 20));
static_assert(kTowardZeroHighFirst == (1 << 20) + 1);
static_assert(TowardZeroBoundHolds(kTowardZeroHighLimit, 21) &&
              !TowardZeroBoundHolds(kTowardZeroHighLimit + 1, 21) &&
              kTowardZeroHighLimit < kFloatDivisorLimit);
inline constexpr float kTowardZeroOffset = 8388608.0f;  // 2^23

// The double wavefront's division (kDouble), for every divisor d <= 214748364 = MaxTermCount + 1, on lanes of
// doubles (53-bit significand) holding the remainders, carries and dividends: integers below 2^31, so exact.
// With rf = fl(1/d) and a bias b:
//   q = trunc(fl(x*rf + b))   r' = fnma(q, d, x) = x - q*d   next x = fma(r', 10, c)
// with no correction. Every operation rounds in the current rounding mode, whichever it is (the AVX kernels
// run toward zero): fl(y) is monotone in y, exact for a double y, and |fl(y) - y| < ulp(y). With x < 10*d,
// |rf - 1/d| < ulp(1/d) <= 2^-52/d gives |x*rf - x/d| < 10 * 2^-52 = 2.23e-15. Let y be the value that the
// last rounding of the estimate rounds, and E its distance from x/d + b: fused, y = x*rf + b and E <
// 2.23e-15; not fused, y = fl(x*rf) + b, and the product's rounding adds less than ulp(x*rf) <= 2^-49 (x*rf
// < 16): E < 4.01e-15. Write x/d = q + r/d with 0 <= r/d <= 1 - 1/d. As q and pred(q + 1) >= q + 1 - 2^-49
// (q + 1 <= 10) are doubles and rounding is monotone, truncation gives q when y lies in [q, pred(q + 1)]:
//   y > q + b - E >= q when b > E: fused b = 2^-48 = 3.55e-15, not fused b = 2^-47 = 7.11e-15;
//   y < q + 1 - 1/d + b + E <= q + 1 - 2^-49 when 1/d >= 2^-49 + b + E (at most 1.3e-14), and 1/d >=
//   1/214748364 = 4.66e-9.
// So q is exact, r' = x - q*d an integer of magnitude below 2^31 (exact, fused or not: q*d <= 10*d < 2^31),
// and so is the next dividend 10*r' + c. Lanes outside positions 1..n divide x = 0 (estimate b, q = 0) or
// their own digit x <= 9 by 1 (rf = 1 exactly, estimate x + b, q = x).
template <class B>
inline constexpr double kDoubleBias = B::kFusedMultiplyAdd ? 1.0 / 281474976710656.0   // 2^-48
                                                           : 1.0 / 140737488355328.0;  // 2^-47

template <class B>
constexpr std::int32_t NarrowDivisorLimit() {
  return B::kFusedMultiplyAdd ? std::int32_t{1} << 18 : std::int32_t{1} << 17;
}

template <class B>
constexpr std::int32_t TowardZeroDivisorLimit() {
  return B::kTowardZero ? kTowardZeroDivisorLimit : 0;
}

template <class B>
constexpr std::int32_t TowardZeroHighFirst() {
  return B::kTowardZero ? kTowardZeroHighFirst : 0;
}

template <class B>
constexpr std::int32_t TowardZeroHighLimit() {
  return B::kTowardZero ? kTowardZeroHighLimit : 0;
}

// Whether the divisors from smallest to largest lie in one range of a division with two: up to lowLimit, or
// from kTowardZeroHighFirst to highLimit.
constexpr bool InOneRange(std::int32_t smallest, std::int32_t largest, std::int32_t lowLimit,
                          std::int32_t highLimit) {
  return largest <= lowLimit || (smallest >= kTowardZeroHighFirst && largest <= highLimit);
}

// Whether the toward-zero division serves every divisor from smallest to largest (and 1 and 10, which every
// group's lanes outside its positions divide by).
template <class B>
constexpr bool TowardZeroServes(std::int32_t smallest, std::int32_t largest) {
  return B::kTowardZero && InOneRange(smallest, largest, kTowardZeroDivisorLimit, kTowardZeroHighLimit);
}

// 0 where the groups go from the narrow or toward-zero division straight to the double or the wide one.
template <class B>
constexpr std::int32_t CorrectedDivisorLimit() {
  return B::kCorrectedPays ? kFloatDivisorLimit : 0;
}

// Whether the division runs toward zero on this backend: kTowardZero, kBiased and kCorrected where it has
// the toward-zero division, and kNarrow too where the backend says it measures faster there
// (B::kTowardZeroNarrow; the toward-zero division serves all of kNarrow's divisors).
template <class B, Division kDivision>
constexpr bool UsesTowardZero() {
  return B::kTowardZero && (kDivision != kNarrow || B::kTowardZeroNarrow);
}

// The reciprocal the float divisions expect: fl(1/d), or 1/d rounded up for the toward-zero divisions.
template <class B, Division kDivision>
[[gnu::always_inline]] inline typename B::F FloatReciprocal(typename B::F d) {
  if constexpr (UsesTowardZero<B, kDivision>()) {
    return B::ReciprocalUp(d);
  } else {
    return B::SplatF(1) / d;
  }
}

// kCorrected where the kernel runs toward zero (B::kTowardZero; replaces the estimate and its correction
// there): every divisor up to kFloatDivisorLimit with no correction, from a reciprocal in two parts,
//   rh = fl(1/d)   e = fnma(rh, d, 1) = 1 - rh*d (exact: the residual of a rounded quotient is a float)
//   rl = fl(e * rh)
//   p = fl_rz(x*rl + b)   U = x*rh + p   q = trunc(fl_rz(U))   with b = 2^-40,
// each multiply-add fused and rounded once, toward zero. T = rh + rl is within 2^-45/d of 1/d: rh + e/d =
// 1/d exactly, and rl - e/d = e*(rh - 1/d) + (rounding of e*rh), where |e| < d*ulp(1/d) <= 2^-23 and |rh -
// 1/d| < ulp(1/d) <= 2^-23/d make the first term below 2^-46/d and the rounding below ulp(|e*rh|) <=
// 2^-23 * 2^-23 * (1 + 2^-23)/d. With x < 10*d < 2^24, x*T is within 10 * 2^-45 = 2.9e-13 of x/d; |x*rl|
// < 10 * 2^-23 * (1 + 2^-23) < 1.2e-6, so p (|p| < 1.3e-6) is within ulp(p) <= 2^-23 * 1.3e-6 = 1.6e-13 of
// x*rl + b. So U lies within E = 4.5e-13 of x/d + b. Write x/d = q + r/d, 0 <= r/d <= 1 - 1/d. Rounding
// toward zero is monotone, exact for floats and never rounds a positive value up, and q and q + 1 are
// floats, so fl_rz(U) is in [q, q + 1) when U is:
//   U >= q + b - E >= q, because b = 2^-40 = 9.1e-13 > E;
//   U <= q + 1 - 1/d + b + E < q + 1, because 1/d >= 1/1677721 = 6e-7 > b + E.
// Then q = trunc(fl_rz(U)) is the quotient, and r' = fnma(q, d, x) and the next dividend are exact as above
// (integers below 2^24). Lanes outside positions 1..n: x = 0 gives U = p = b, q = 0; d = 1 gives rh = 1, e
// = rl = 0, U = x + b and q = x.
inline constexpr float kTwoPartBias = 1.0f / 1099511627776.0f;  // 2^-40

template <class B, Division kDivision>
constexpr bool UsesTwoPartReciprocal() {
  return kDivision == kCorrected && B::kTowardZero;
}

template <class F>
struct TwoPartReciprocal {
  F hi;
  F lo;
};

// kBiased, where the kernel runs toward zero (B::kTowardZero), past the toward-zero division's reach: for
// every divisor up to kBiasedDivisorLimit = 2^20 and from kTowardZeroHighFirst = 2^20 + 1 to
// kBiasedHighLimit = 1482910, one estimate with a bias of the divisor's own and no correction:
//   rd = fl_rz(1/d)   e = fnma(rd, d, 1) = 1 - rd*d   b = 9*e   q = trunc(fl_rz(x*rd + b))
// with the multiply-add fused, where the two-part division takes two multiply-adds. For 2^(k-1) < d <=
// 2^k, 1/d - rd = w lies in [0, 2^-(k+23)) (the floats are 2^-(k+23) apart there; w = 0 where 1/d is a
// float), and e = d*w exactly (rd is a faithful quotient, so its residual is a float): a whole multiple of
// 2^-(k+23) below d * 2^-(k+23), so 9*e is one below 9*d * 2^-(k+23) with 9*d < 2^24, a float, and b = 9*e
// exactly. Write x = q*d + r, 0 <= r <= d - 1, q <= 9 (x <= 10*d - 1), so x*rd = q + r/d - x*w with x*w =
// q*e + r*w:
//   x*rd + b = q + r/d + (9 - q)*e - r*w >= q + r*(1/d - w) >= q, because w < 1/d;
//   x*rd + b < q + 1 where r/d + (9 - q)*e - r*w < 1; the left side is largest at r = d - 1, q = 0, where
//   it is 1 - 1/d + w*(8*d + 1), so it is enough that w*(8*d + 1) < 1/d: true where w = 0 (d a power of
//   two), and otherwise, as w < 2^-(k+23), wherever (8*d + 1) * d <= 2^(k+23): every d up to 2^19 (8 *
//   2^(2k) + 2^k < 2^(k+23) for k <= 19), 2^19 < d < 2^20 (k = 20; 2^20 is a power of two) and 2^20 < d <=
//   1482910 (k = 21), as BiasedBoundHolds checks.
// The sum is below 10, so fl_rz(x*rd + b) lies in [q, q + 1) (q and q + 1 are floats, rounding toward zero
// is monotone and never rounds a positive value up), and its truncation is q; r' = fnma(q, d, x) and the
// next dividend are exact (integers below 2^24). Lanes outside positions 1..n: x = 0 gives b < 1, so q = 0;
// d = 1 gives rd = 1 and b = 0, so q = x.
inline constexpr std::int32_t kBiasedDivisorLimit = 1 << 20;
inline constexpr std::int32_t kBiasedHighLimit = 1482910;
constexpr bool BiasedBoundHolds(std::int64_t d, int k) {
  return (8 * d + 1) * d <= (std::int64_t{1} << (k + 23));
}
static_assert(BiasedBoundHolds(std::int64_t{1} << 19, 19), "every d <= 2^19");
static_assert(BiasedBoundHolds(kBiasedDivisorLimit - 1, 20), "every d < 2^20, and 2^20 a power of two");
static_assert(kTowardZeroHighFirst == kBiasedDivisorLimit + 1 &&
              kBiasedDivisorLimit > kTowardZeroDivisorLimit);
static_assert(BiasedBoundHolds(kBiasedHighLimit, 21) && !BiasedBoundHolds(kBiasedHighLimit + 1, 21) &&
              kBiasedHighLimit > kTowardZeroHighLimit && 9 * kBiasedHighLimit < (1 << 24));

template <class B>
constexpr std::int32_t BiasedDivisorLimit() {
  return B::kTowardZero ? kBiasedDivisorLimit : 0;
}

template <class B>
constexpr std::int32_t BiasedHighLimit() {
  return B::kTowardZero ? kBiasedHighLimit : 0;
}

// Whether the biased division serves every divisor from smallest to largest.
template <class B>
constexpr bool BiasedServes(std::int32_t smallest, std::int32_t largest) {
  return B::kTowardZero && InOneRange(smallest, largest, kBiasedDivisorLimit, kBiasedHighLimit);
}

// Exact quotient and remainder of x / d (floats holding integers), given rcp = FloatReciprocal(d). Without
// the backend's toward-zero division, kTowardZero is kCorrected.
template <class B, Division kDivision>
[[gnu::always_inline]] inline void DivideFloatLanes(typename B::F x, typename B::F d, typename B::F rcp,
                                                    typename B::F& quotient, typename B::F& remainder) {
  if constexpr (UsesTowardZero<B, kDivision>() && kDivision != kCorrected) {
    if constexpr (B::kTowardZeroByTruncation) {
      quotient = B::Trunc(x * rcp);
    } else {
      const typename B::F offset = B::SplatF(kTowardZeroOffset);
      quotient = B::MulAdd(x, rcp, offset) - offset;
    }
    remainder = B::NegMulAdd(quotient, d, x);
  } else if constexpr (kDivision == kNarrow) {
    constexpr float bias = B::kFusedMultiplyAdd ? kNarrowBiasFused : kNarrowBias;
    quotient = B::Trunc(B::MulAdd(x, rcp, B::SplatF(bias)));
    remainder = B::NegMulAdd(quotient, d, x);
  } else {
    quotient = B::Trunc(B::MulAdd(x, rcp, B::SplatF(kCorrectedBias)));
    remainder = B::NegMulAdd(quotient, d, x);
    B::UndoOvershoot(quotient, remainder, d);
  }
}

// B::kLanes * V consecutive digit steps in one pass over a[1..n], as a skewed wavefront.
//
// Digit g of the group (0 <= g < G) sits in vector v = g % V, lane l = g / V. At time t it works on position
// p + g with p = n - t, so digit g meets position j exactly one time step after digit g - 1 has left it:
// digit g takes its input from the remainder that digit g - 1 produced one step earlier. Digits g and g + 1
// are neighbouring vectors in the same lane, so that hand-over is only a renaming; only from the last vector
// (lane l) to the first (lane l + 1) does the vector rotate by one lane, and the lane that falls out is the
// final remainder of a position, stored once, while lane 0 of the first vector takes a[p] fresh. Carries
// stay in their lanes. After n + G - 1 time steps every digit has passed position 1 and its carry is the
// digit. The V vectors of one time step are independent of each other, which hides the latency of the
// division chain.
//
// Divisors: lane l of vector v at time t divides by p + g + 1 = (n - (t - v) + 1) + V*l, the divisors that
// vector 0 had at time t - v; a ring keeps the divisors and reciprocals of the last time steps. Positions
// above n only ever see zeros (the group starts with zero remainders and carries); positions below 1 get
// divisor 1 and input 0, so a digit that has left position 1 stays as it is.
//
// The wavefront keeps one vector per digit vector between time steps: the next dividend x = 10*r + c of
// vector v, formed as soon as the remainder of vector v - 1 and the carry of vector v are known. With the
// ring's divisors and reciprocals as memory operands, V = 10 vectors, the carry of vector 0 (which waits for
// the rotation at the end of the step), the remainder just made and a few temporaries fit the 16 vector
// registers of AVX2, where a remainder and a carry per vector would not.
//
// The lanes hold floats for the float divisions, doubles for the double one and 32-bit integers for the wide
// one (x <= 10*n + 9 fits).
template <class B, Division kDivision>
struct FloatArithmetic {
  static constexpr bool kTwoPart = UsesTwoPartReciprocal<B, kDivision>();
  // The biased division's reciprocal and bias travel as a pair (hi, lo) as the two-part reciprocal does.
  static constexpr bool kBiasedPair = kDivision == kBiased && B::kTowardZero;
  using Value = typename B::F;
  using Rcp = std::conditional_t<kTwoPart || kBiasedPair, TwoPartReciprocal<typename B::F>, typename B::F>;
  [[gnu::always_inline]] static Value Splat(std::int32_t value) {
    return B::SplatF(static_cast<float>(value));
  }
  [[gnu::always_inline]] static void Store(Value& to, Value v) { to = v; }
  // Part by part: as one aggregate, GCC copies it through general registers.
  [[gnu::always_inline]] static void Store(TwoPartReciprocal<Value>& to, TwoPartReciprocal<Value> v) {
    to.hi = v.hi;
    to.lo = v.lo;
  }
  [[gnu::always_inline]] static Value LaneMultiples(int step) { return B::LaneMultiplesF(step); }
  [[gnu::always_inline]] static Value AtLeastOne(Value d) { return B::MaxF(d, Splat(1)); }
  [[gnu::always_inline]] static Value SliceDivisors(Value p, Value offset, Value sliceEnd) {
    return B::SliceDivisors(p, offset, sliceEnd);
  }
  [[gnu::always_inline]] static Rcp Reciprocal(Value d) {
    if constexpr (kTwoPart) {
      const Value hi = B::SplatF(1) / d;
      const Value e = B::NegMulAdd(hi, d, B::SplatF(1));
      return {hi, e * hi};
    } else if constexpr (kBiasedPair) {
      const Value rd = B::SplatF(1) / d;
      const Value e = B::NegMulAdd(rd, d, B::SplatF(1));
      return {rd, e * B::SplatF(9)};
    } else {
      return FloatReciprocal<B, kDivision>(d);
    }
  }
  [[gnu::always_inline]] static void Divide(Value x, Value d, Rcp rcp, Value& q, Value& r) {
    if constexpr (kTwoPart) {
      q = B::Trunc(B::MulAdd(x, rcp.hi, B::MulAdd(x, rcp.lo, B::SplatF(kTwoPartBias))));
      r = B::NegMulAdd(q, d, x);
    } else if constexpr (kBiasedPair) {
      q = B::Trunc(B::MulAdd(x, rcp.hi, rcp.lo));
      r = B::NegMulAdd(q, d, x);
    } else {
      DivideFloatLanes<B, kDivision>(x, d, rcp, q, r);
    }
  }
  [[gnu::always_inline]] static Value NextDividend(Value r, Value q) { return B::MulAdd(r, Splat(10), q); }
  [[gnu::always_inline]] static Value RotateIn(Value v, std::int32_t first, std::int32_t& leaving) {
    if constexpr (requires { B::RotateInConverting(v, first, leaving); }) {
      return B::RotateInConverting(v, first, leaving);
    }
    float out = 0;
    const Value rotated = B::RotateIn(v, static_cast<float>(first), out);
    leaving = static_cast<std::int32_t>(out);
    return rotated;
  }
  [[gnu::always_inline]] static int Digit(Value v, int lane) {
    return static_cast<int>(B::LaneValue(v, lane));
  }
};

template <class B>
struct DoubleArithmetic {
  using Value = typename B::D;
  using Rcp = typename B::D;
  [[gnu::always_inline]] static Value Splat(std::int32_t value) { return B::SplatD(value); }
  [[gnu::always_inline]] static Value LaneMultiples(int step) { return B::LaneMultiplesD(step); }
  [[gnu::always_inline]] static Value AtLeastOne(Value d) { return B::MaxD(d, Splat(1)); }
  [[gnu::always_inline]] static Value SliceDivisors(Value p, Value offset, Value sliceEnd) {
    return B::SliceDivisors(p, offset, sliceEnd);
  }
  [[gnu::always_inline]] static Rcp Reciprocal(Value d) { return Splat(1) / d; }
  // Half by half: as one aggregate, GCC copies it through general registers.
  [[gnu::always_inline]] static void Store(Value& to, Value v) { B::StoreHalves(to, v); }
  [[gnu::always_inline]] static void Divide(Value x, Value d, Rcp rcp, Value& q, Value& r) {
    q = B::Trunc(B::MulAdd(x, rcp, B::SplatD(kDoubleBias<B>)));
    r = B::NegMulAdd(q, d, x);
  }
  [[gnu::always_inline]] static Value NextDividend(Value r, Value q) { return B::MulAdd(r, Splat(10), q); }
  [[gnu::always_inline]] static Value RotateIn(Value v, std::int32_t first, std::int32_t& leaving) {
    double out = 0;
    const Value rotated = B::RotateIn(v, static_cast<double>(first), out);
    leaving = static_cast<std::int32_t>(out);
    return rotated;
  }
  [[gnu::always_inline]] static int Digit(Value v, int lane) {
    return static_cast<int>(B::LaneValue(v, lane));
  }
};

template <class B>
struct IntegerArithmetic {
  using Value = typename B::Int;
  using Rcp = typename B::F;
  [[gnu::always_inline]] static Value Splat(std::int32_t value) { return B::Splat(value); }
  template <class T>
  [[gnu::always_inline]] static void Store(T& to, T v) {
    to = v;
  }
  [[gnu::always_inline]] static Value LaneMultiples(int step) { return B::LaneMultiples(step); }
  [[gnu::always_inline]] static Value AtLeastOne(Value d) { return B::Max(d, Splat(1)); }
  [[gnu::always_inline]] static Value SliceDivisors(Value p, Value offset, Value sliceEnd) {
    return B::SliceDivisors(p, offset, sliceEnd);
  }
  [[gnu::always_inline]] static typename B::F Reciprocal(Value d) { return wavefront::Reciprocal<B>(d); }
  [[gnu::always_inline]] static void Divide(Value x, Value d, typename B::F rcp, Value& q, Value& r) {
    DivideLanes<B>(x, d, rcp, q, r);
  }
  [[gnu::always_inline]] static Value NextDividend(Value r, Value q) { return r * 10 + q; }
  [[gnu::always_inline]] static Value RotateIn(Value v, std::int32_t first, std::int32_t& leaving) {
    return B::RotateIn(v, first, leaving);
  }
  [[gnu::always_inline]] static int Digit(Value v, int lane) { return B::LaneValue(v, lane); }
};

template <class B, int V, Division kDivision, bool kSlice>
class Wavefront {
 public:
  using A = std::conditional_t<
      kDivision == kWide, IntegerArithmetic<B>,
      std::conditional_t<kDivision == kDouble, DoubleArithmetic<B>, FloatArithmetic<B, kDivision>>>;
  using Value = typename A::Value;  // float, double or 32-bit integer lanes
  using Float = typename A::Rcp;
  static constexpr int kLanes = B::kLanes;
  static constexpr std::int32_t kGroup = V * kLanes;
  static_assert(V <= B::kMaxVectors && B::kMaxVectors < kRingSlots);
  // Time steps per pass of the loop over the steady steps (from steadyFrom_ to the group's last kGroup),
  // nearly all of a pass, where every step loads and stores and no divisor needs clamping to 1. Each
  // vector's remainder overwrites its dividend and the next dividend is formed in another register, so the
  // dividends move by one register per vector and step, and GCC 12 puts them back with copies: about 28 per
  // step at one step per pass (10 vectors, AVX2), about 15 at five. Only on the FMA backends' full groups
  // and not for the double division, which no group takes unless asked: other group sizes seldom run, and
  // each unrolled step is more code to compile.
  static constexpr int kUnrolledSteps =
      B::kFusedMultiplyAdd && kDivision != kDouble && kGroup >= kSliceDigits ? 5 : 1;

  [[gnu::always_inline]] Wavefront(std::int32_t* a, std::int32_t n, const SliceShape& shape)
      : a_(a),
        n_(n),
        steadyFrom_(SteadyFrom(n, shape)),
        laneOffsets_(A::LaneMultiples(V)),
        divisorOffset_(A::Splat(shape.divisorOffset)),
        sliceEnd_(A::Splat(shape.sliceEnd)) {
    for (int t = -(V - 1); t < 0; ++t) {
      FillRing(t);
    }
  }

  // The first time step s (the step that Step(s - 1) prepares) of the steady steps: from kGroup on every step
  // stores, and in a slice from the step after the one whose highest lane, position n - (s - 1) + kGroup -
  // V, is the slice's last real one (the kSliceDigits virtual positions above it divide by 10, which the
  // steady steps do not test for): about 70 steps more than kGroup in every slice but the highest.
  static std::int32_t SteadyFrom(std::int32_t n, const SliceShape& shape) {
    return kSlice ? std::max(kGroup, n - shape.sliceEnd + kGroup - V + 2) : kGroup;
  }

  [[gnu::always_inline]] void Run(char* out, const char* digitChars) {
    // The state lives in locals, not in members beside the ring that is indexed at run time, so that the
    // compiler keeps it in registers and writes none of it back per time step.
    State state;
    // Time step 0: vector 0 takes a[n] into lane 0; every other remainder and carry is 0.
    std::int32_t unused = 0;
    state.dividends[0] = A::NextDividend(A::RotateIn(A::Splat(0), a_[n_], unused), A::Splat(0));
    for (int v = 1; v < V; ++v) {
      state.dividends[v] = A::Splat(0);
    }
    state.carry0 = A::Splat(0);
    // Step(t) ends by preparing time step s = t + 1: it loads a[n - s] while n - s >= 1 and stores the
    // remainder leaving the group, that of position n - s + G, from s = G on. The last step, s = n + G - 1,
    // stores a[1].
    const std::int32_t end = n_ + kGroup - 1;
    if constexpr (kUnrolledSteps == 1) {
      // One loop with the two conditions tested per time step (predicted branches, once per kLanes * V
      // digit steps) rather than one copy of the step per combination: four copies of every group size made
      // the kernel files take tens of seconds to compile, for no measurable speed.
      for (std::int32_t s = 1; s <= end; ++s) {
        Step(s - 1, state, s < n_, s >= kGroup);
      }
    } else {
      std::int32_t s = 1;
      for (; s < kGroup; ++s) {
        Step(s - 1, state, s < n_, false);
      }
      for (; s < steadyFrom_ && s <= end; ++s) {
        Step(s - 1, state, s < n_, true);
      }
      // From there to s = n - 1, nearly all of a pass, every step loads and stores.
      for (; s + kUnrolledSteps <= n_; s += kUnrolledSteps) {
#pragma GCC unroll 16
        for (int k = 0; k < kUnrolledSteps; ++k) {
          Step<true>(s - 1 + k, state, true, true);
        }
      }
      for (; s <= end; ++s) {
        Step(s - 1, state, s < n_, true);
      }
    }
    // After the last step every remainder but the stored a[1] is that of a position below 1, which is 0, so
    // the dividends of vectors 1..V-1 are their carries, the digits; vector 0's is carry0.
    for (int v = 0; v < V; ++v) {
      const Value digits = v == 0 ? state.carry0 : state.dividends[v];
      for (int l = 0; l < kLanes; ++l) {
        out[l * V + v] = digitChars[A::Digit(digits, l)];
      }
    }
  }

 private:
  struct State {
    Value dividends[V];  // the next dividend x = 10*r + c of each vector
    Value carry0;        // vector 0's carry, until the rotation at the end of the step
  };

  // The ring holds each time step's entry twice, kRingSlots apart, so that the entries of steps t, t - 1,
  // ..., t - V + 1 lie side by side below Slot(t) + kRingSlots, at fixed offsets from one pointer.
  // kSteady: a steady step (t + 1 >= steadyFrom_, t <= n - 2), whose positions n - t + V*l and those of
  // step t - 1 are all real and at least 2, so that each lane's divisor is one less than at step t - 1.
  template <bool kSteady = false>
  [[gnu::always_inline]] void FillRing(std::int32_t t) {
    // As floats exact: every position and divisor is an integer below 2^24 (kFloatDivisorLimit + kGroup).
    Value d;
    if constexpr (kSteady) {
      d = ringDivisors_[(t - 1) & (kRingSlots - 1)] - A::Splat(1);
    } else if constexpr (kSlice) {
      d = A::SliceDivisors(A::Splat(n_ - t) + laneOffsets_, divisorOffset_, sliceEnd_);
    } else {
      d = A::AtLeastOne(A::Splat(n_ - t + 1) + laneOffsets_);
    }
    const Float rcp = A::Reciprocal(d);
    const int slot = t & (kRingSlots - 1);
    A::Store(ringDivisors_[slot], d);
    A::Store(ringDivisors_[slot + kRingSlots], d);
    StoreReciprocal(slot, rcp);
    StoreReciprocal(slot + kRingSlots, rcp);
  }

  // kSteady: a step after the group's first steadyFrom_ - 1 steps and before its last kGroup (steadyFrom_ <=
  // t + 1 < n), which loads and stores and divides as FillRing<true> says.
  template <bool kSteady = false>
  [[gnu::always_inline]] void Step(std::int32_t t, State& state, bool loadNext, bool storeNext) {
    FillRing<kSteady>(t);
    // Entries of step t - v are at divisors[-v] and reciprocals[-v].
    const int newest = (t & (kRingSlots - 1)) + kRingSlots;
    const Value* divisors = ringDivisors_ + newest;
    const ReciprocalsAt reciprocals = ReciprocalsFrom(newest);
    Value previousRemainder;
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) {
      Value quotient;
      Value remainder;
      A::Divide(state.dividends[v], divisors[-v], reciprocals[-v], quotient, remainder);
      if (v == 0) {
        state.carry0 = quotient;
      } else {
        state.dividends[v] = A::NextDividend(previousRemainder, quotient);
      }
      previousRemainder = remainder;
    }
    // Time step t + 1 for vector 0: the last vector's remainders move up one lane.
    std::int32_t leaving = 0;
    const Value first = A::RotateIn(previousRemainder, loadNext ? a_[n_ - t - 1] : 0, leaving);
    if (storeNext) {
      a_[n_ - t - 1 + kGroup] = leaving;
    }
    state.dividends[0] = A::NextDividend(first, state.carry0);
  }

  // A two-part reciprocal as two arrays, so that each part is one index away like the divisors: as one
  // array of pairs, GCC computes every vector's address apart.
  static constexpr bool kReciprocalPairs = std::is_same_v<Float, TwoPartReciprocal<Value>>;
  struct ReciprocalPairs {
    Value hi[2 * kRingSlots];
    Value lo[2 * kRingSlots];
  };
  struct Reciprocals {
    Float at[2 * kRingSlots];
  };
  [[gnu::always_inline]] void StoreReciprocal(int slot, Float rcp) {
    if constexpr (kReciprocalPairs) {
      ringReciprocals_.hi[slot] = rcp.hi;
      ringReciprocals_.lo[slot] = rcp.lo;
    } else {
      A::Store(ringReciprocals_.at[slot], rcp);
    }
  }
  // The reciprocals of the steps before `slot`, as pointers into the ring: from them GCC addresses each
  // vector's entry with a constant offset.
  struct ReciprocalsAt {
    const Value* hi;
    const Value* lo;
    const Float* at;
    [[gnu::always_inline]] Float operator[](int back) const {
      if constexpr (kReciprocalPairs) {
        return {hi[back], lo[back]};
      } else {
        return at[back];
      }
    }
  };
  [[gnu::always_inline]] ReciprocalsAt ReciprocalsFrom(int slot) const {
    if constexpr (kReciprocalPairs) {
      return {ringReciprocals_.hi + slot, ringReciprocals_.lo + slot, nullptr};
    } else {
      return {nullptr, nullptr, ringReciprocals_.at + slot};
    }
  }

  std::int32_t* a_;
  std::int32_t n_;
  std::int32_t steadyFrom_;
  Value laneOffsets_;
  Value divisorOffset_;
  Value sliceEnd_;
  Value ringDivisors_[2 * kRingSlots];
  std::conditional_t<kReciprocalPairs, ReciprocalPairs, Reciprocals> ringReciprocals_;
};

// Not inlined into the entries, so that none of its float operations can move across the rounding scope
// that the entries set up.
template <class B, int V, Division kDivision, bool kSlice = false>
[[gnu::noinline]] void RunGroupOf(std::int32_t* a, std::int32_t n, char* out, const char* digitChars,
                                  const SliceShape& shape) {
  Wavefront<B, V, kDivision, kSlice> wavefront(a, n, shape);
  wavefront.Run(out, digitChars);
}

// Groups of kMaxVectors (10), 5, 2 and 1 vectors are compiled; any other size runs as the largest of them
// that fits, then the rest. Only the last group before a notification or the end is smaller than a full one,
// so the extra pass or two cost next to nothing, and each kernel file compiles few wavefronts. Five vectors
// is also the slice of the 16-lane backends (kSliceDigits).
template <class B, Division kDivision>
void RunGroupWith(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                  const SliceShape& shape) {
  static_assert(B::kMaxVectors == 10);
  // A double vector takes two registers: ten of them would not stay in AVX2's sixteen.
  constexpr int kLargest = kDivision == kDouble ? 5 : 10;
  while (vectors > 0) {
    int part = 1;
    if (kLargest == 10 && vectors >= 10) {
      part = 10;
      RunGroupOf<B, 10, kDivision>(a, n, out, digitChars, shape);
    } else if (vectors >= 5) {
      part = 5;
      RunGroupOf<B, 5, kDivision>(a, n, out, digitChars, shape);
    } else if (vectors >= 2) {
      part = 2;
      RunGroupOf<B, 2, kDivision>(a, n, out, digitChars, shape);
    } else {
      RunGroupOf<B, 1, kDivision>(a, n, out, digitChars, shape);
    }
    vectors -= part;
    out += static_cast<std::ptrdiff_t>(B::kLanes) * part;
  }
}

// The division a group uses when it may take any from `from` on and its divisors run from smallestDivisor
// to largestDivisor.
template <class B>
Division GroupDivision(std::int32_t smallestDivisor, std::int32_t largestDivisor, Division from) {
  if (from == kNarrow && largestDivisor <= NarrowDivisorLimit<B>()) {
    return kNarrow;
  }
  if (from <= kTowardZero && TowardZeroServes<B>(smallestDivisor, largestDivisor)) {
    return kTowardZero;
  }
  if (from <= kBiased && BiasedServes<B>(smallestDivisor, largestDivisor)) {
    return kBiased;
  }
  if (from <= kCorrected && B::kCorrectedPays && largestDivisor <= kFloatDivisorLimit) {
    return kCorrected;
  }
  if (B::kDouble && (from == kDouble || (from < kDouble && B::kDoublePays))) {
    return kDouble;
  }
  return kWide;
}

// The kernel entry for a backend: vectors (1..kMaxVectors) picks the group size.
template <class B>
void RunGroup(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
              Division from) {
  [[maybe_unused]] const typename B::RoundingScope rounding;
  const SliceShape whole{1, n};
  const Division division = GroupDivision<B>(1, n + 1, from);
  switch (division) {
    case kNarrow:
      return RunGroupWith<B, kNarrow>(a, n, vectors, out, digitChars, whole);
    case kTowardZero:
    case kBiased:
      if constexpr (B::kTowardZero) {
        if (division == kTowardZero) {
          return RunGroupWith<B, kTowardZero>(a, n, vectors, out, digitChars, whole);
        }
        return RunGroupWith<B, kBiased>(a, n, vectors, out, digitChars, whole);
      }
      [[fallthrough]];
    case kCorrected:
      // Only compiled where groups take it (GroupDivision).
      if constexpr (B::kCorrectedPays) {
        return RunGroupWith<B, kCorrected>(a, n, vectors, out, digitChars, whole);
      }
      [[fallthrough]];
    case kDouble:
      if constexpr (B::kDouble) {
        return RunGroupWith<B, kDouble>(a, n, vectors, out, digitChars, whole);
      }
      [[fallthrough]];
    default:
      return RunGroupWith<B, kWide>(a, n, vectors, out, digitChars, whole);
  }
}

// The same on a slice, always kSliceDigits digits: the real positions 1..shape.sliceEnd divide by position
// + shape.divisorOffset, the virtual ones above them up to n by 10 (within every division's range).
template <class B>
void RunSlice(std::int32_t* a, std::int32_t n, char* out, const char* digitChars, Division from,
              const SliceShape& shape) {
  constexpr int kVectors = kSliceDigits / B::kLanes;
  static_assert(kVectors * B::kLanes == kSliceDigits && kVectors <= B::kMaxVectors);
  [[maybe_unused]] const typename B::RoundingScope rounding;
  const Division division =
      GroupDivision<B>(shape.divisorOffset + 1, shape.sliceEnd + shape.divisorOffset, from);
  switch (division) {
    case kNarrow:
      return RunGroupOf<B, kVectors, kNarrow, true>(a, n, out, digitChars, shape);
    case kTowardZero:
    case kBiased:
      if constexpr (B::kTowardZero) {
        if (division == kTowardZero) {
          return RunGroupOf<B, kVectors, kTowardZero, true>(a, n, out, digitChars, shape);
        }
        return RunGroupOf<B, kVectors, kBiased, true>(a, n, out, digitChars, shape);
      }
      [[fallthrough]];
    case kCorrected:
      if constexpr (B::kCorrectedPays) {
        return RunGroupOf<B, kVectors, kCorrected, true>(a, n, out, digitChars, shape);
      }
      [[fallthrough]];
    case kDouble:
      if constexpr (B::kDouble) {
        return RunGroupOf<B, kVectors, kDouble, true>(a, n, out, digitChars, shape);
      }
      [[fallthrough]];
    default:
      return RunGroupOf<B, kVectors, kWide, true>(a, n, out, digitChars, shape);
  }
}

// The kernel's divisions on their own, for checking them at the extremes: count pairs x[i] / d[i] with
// d[i] >= 1, each division within its own range of divisors.
template <class B, Division kDivision>
[[gnu::noinline]] void DivideMany(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                                  std::int32_t* remainders, std::size_t count) {
  constexpr std::size_t kLanes = B::kLanes;
  for (std::size_t i = 0; i < count; i += kLanes) {
    const std::size_t width = count - i < kLanes ? count - i : kLanes;
    std::int32_t xs[kLanes] = {};
    // Lanes past the end divide 0 by 1, which every division path handles.
    std::int32_t ds[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) {
      ds[l] = 1;
    }
    for (std::size_t l = 0; l < width; ++l) {
      xs[l] = x[i + l];
      ds[l] = d[i + l];
    }
    std::int32_t qs[kLanes];
    std::int32_t rs[kLanes];
    if constexpr (kDivision == kWide) {
      const typename B::Int divisors = B::Load(ds);
      typename B::Int q;
      typename B::Int r;
      DivideLanes<B>(B::Load(xs), divisors, Reciprocal<B>(divisors), q, r);
      for (std::size_t l = 0; l < kLanes; ++l) {
        qs[l] = B::LaneValue(q, static_cast<int>(l));
        rs[l] = B::LaneValue(r, static_cast<int>(l));
      }
    } else if constexpr (kDivision == kDouble) {
      using A = DoubleArithmetic<B>;
      const typename B::D divisors = B::ToD(B::Load(ds));
      typename B::D q;
      typename B::D r;
      A::Divide(B::ToD(B::Load(xs)), divisors, A::Reciprocal(divisors), q, r);
      for (std::size_t l = 0; l < kLanes; ++l) {
        qs[l] = A::Digit(q, static_cast<int>(l));
        rs[l] = static_cast<std::int32_t>(B::LaneValue(r, static_cast<int>(l)));
      }
    } else {
      using A = FloatArithmetic<B, kDivision>;
      const typename B::F divisors = B::ToF(B::Load(ds));
      typename B::F q;
      typename B::F r;
      A::Divide(B::ToF(B::Load(xs)), divisors, A::Reciprocal(divisors), q, r);
      for (std::size_t l = 0; l < kLanes; ++l) {
        qs[l] = static_cast<std::int32_t>(B::LaneValue(q, static_cast<int>(l)));
        rs[l] = static_cast<std::int32_t>(B::LaneValue(r, static_cast<int>(l)));
      }
    }
    for (std::size_t l = 0; l < width; ++l) {
      quotients[i + l] = qs[l];
      remainders[i + l] = rs[l];
    }
  }
}

// The division entry for a backend.
template <class B>
void Divide(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients, std::int32_t* remainders,
            std::size_t count, Division division) {
  [[maybe_unused]] const typename B::RoundingScope rounding;
  switch (division) {
    case kNarrow:
      return DivideMany<B, kNarrow>(x, d, quotients, remainders, count);
    case kTowardZero:
    case kBiased:
      if constexpr (B::kTowardZero) {
        if (division == kTowardZero) {
          return DivideMany<B, kTowardZero>(x, d, quotients, remainders, count);
        }
        return DivideMany<B, kBiased>(x, d, quotients, remainders, count);
      }
      [[fallthrough]];
    case kCorrected:
      return DivideMany<B, kCorrected>(x, d, quotients, remainders, count);
    case kDouble:
      if constexpr (B::kDouble) {
        return DivideMany<B, kDouble>(x, d, quotients, remainders, count);
      }
      [[fallthrough]];
    default:
      return DivideMany<B, kWide>(x, d, quotients, remainders, count);
  }
}

}  // namespace vellomar::wavefront
