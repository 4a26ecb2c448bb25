#pragma once

// The wavefront digit kernel, written once over a lane backend and compiled once per instruction set (see
// EDigitsKernel*.cpp). Every backend is defined in an unnamed namespace of its own file, so each file's
// instantiations stay its own and no code built for one instruction set can stand in for another's.
// This header includes nothing that could be instantiated with a file's special compile options.

#include <cstddef>
#include <cstdint>

namespace vellomar::wavefront {

// Lanes per vector: digit steps that one vector carries side by side.
inline constexpr int kLanes = 8;
// The most vectors a group may have; a group is kLanes * vectors consecutive digits.
inline constexpr int kMaxVectors = 10;
// Slots of the divisor ring; a power of two above kMaxVectors.
inline constexpr int kRingSlots = 16;

// Two divisions, both exact for every dividend x <= 10*j + 9 and divisor d = j + 1 that a digit step forms,
// so that q = x div d is 0..9, q <= x/d < q + 1 and x/d < 10. Both estimate q from x * rf + bias in float,
// where rf is the float reciprocal of d; both need only that each float operation rounds with a relative
// error under u = 2^-23 (true in every rounding mode; round-to-nearest halves it) and that every value is
// a normal float or 0. The multiply-add may be fused or not.
//
// Narrow division, for d <= kNarrowDivisorLimit = 2^17: bias 2^-18, no correction.
//   x < 10d < 2^24 and d convert exactly. rf = (1/d)(1+e), |e| < u, so x*rf is within 10u < 1.2e-6 of x/d;
//   rounding the product (if not fused) and the sum, both below 16, adds under 2 * 2^-20 < 1.91e-6. So the
//   estimate is within E < 3.1e-6 of x/d + 2^-18, with 2^-18 > 3.8e-6 > E. With x/d = q + r/d and
//   r/d <= 1 - 1/d <= 1 - 7.6e-6:
//     estimate > q + 3.8e-6 - E > q   and   estimate < q + 1 - 7.6e-6 + 3.9e-6 + E < q + 1,
//   so truncation gives q itself.
//
// Wide division, for d up to 214748364 (j up to 214748363, the largest term count): bias 1 - 2^-10, and one
// compare-and-adjust.
//   xf = x(1+e1), df = d(1+e2), rf = (1/df)(1+e3), |ei| < u, so xf*rf = (x/d)(1+e), |e| < 3.01u; if not
//   fused, the rounded product adds one more factor, |e| < 4.01u. With x/d < 10 the product is within
//   40.1u of x/d. The sum with 1 - 2^-10 lies below 11.01 and rounds within 11.01u. So the estimate is
//   within E = 52u < 6.2e-6 of x/d + 1 - 2^-10, and 2^-10 > 157 E. Hence
//     estimate > q + 1 - 2^-10 - E > q   and   estimate < x/d + 1 - 2^-10 + E < q + 2,
//   and truncation gives q1 = q or q1 = q + 1. Then r1 = x - q1*d is r or r - d: r1 < 0 exactly when q1
//   overshot, which one compare-and-adjust undoes. All integers stay in signed 32 bits: q1*d <= 10*d <=
//   2147483640 and r1 >= -d.
//
// Lanes outside positions 1..n are covered by both: above n they divide x = 0 (the estimate is then the
// bias alone, and truncates to 0 for any d), below 1 their divisor is clamped to 1 and they divide their
// own digit x <= 9 by 1 (the case j = 0), which keeps the digit.
inline constexpr std::int32_t kNarrowDivisorLimit = 1 << 17;
inline constexpr float kNarrowBias = 1.0f / 262144.0f;     // 2^-18
inline constexpr float kWideBias = 1.0f - 1.0f / 1024.0f;  // 1 - 2^-10

// Exact quotient and remainder of x / d, lane by lane, given rcp = Reciprocal(d); kNarrow needs d <= 2^17.
template <class B, bool kNarrow>
[[gnu::always_inline]] inline void DivideLanes(typename B::Int x, typename B::Int d, typename B::Float rcp,
                                               typename B::Int& quotient, typename B::Int& remainder) {
  if constexpr (kNarrow) {
    quotient = B::Truncate(B::ToFloat(x) * rcp + B::SplatFloat(kNarrowBias));
    remainder = x - quotient * d;
  } else {
    const typename B::Int q1 = B::Truncate(B::ToFloat(x) * rcp + B::SplatFloat(kWideBias));
    const typename B::Int r1 = x - q1 * d;
    const typename B::Int overshot = r1 >> 31;  // -1 where q1 = q + 1, else 0
    remainder = r1 + (d & overshot);
    quotient = q1 + overshot;
  }
}

template <class B>
[[gnu::always_inline]] inline typename B::Float Reciprocal(typename B::Int d) {
  return B::SplatFloat(1.0f) / B::ToFloat(d);
}

// kLanes * V consecutive digit steps in one pass over a[1..n], as a skewed wavefront.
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
template <class B, int V, bool kNarrow>
class Wavefront {
 public:
  using Int = typename B::Int;
  using Float = typename B::Float;
  static constexpr std::int32_t kGroup = V * kLanes;

  [[gnu::always_inline]] Wavefront(std::int32_t* a, std::int32_t n)
      : a_(a), n_(n), laneOffsets_(B::LaneMultiples(V)), one_(B::Splat(1)) {
    for (int v = 0; v < V; ++v) {
      remainders_[v] = B::Splat(0);
      carries_[v] = B::Splat(0);
    }
    for (std::int32_t t = -(V - 1); t < 0; ++t) {
      FillRing(t);
    }
  }

  [[gnu::always_inline]] void Run(char* out, const char* digitChars) {
    // Loading a[p] stops when p reaches 0; storing begins when a position's last digit has passed it.
    const std::int32_t loadEnd = n_;
    const std::int32_t storeBegin = kGroup;
    const std::int32_t end = n_ + kGroup - 1;
    const std::int32_t first = loadEnd < storeBegin ? loadEnd : storeBegin;
    const std::int32_t second = loadEnd < storeBegin ? storeBegin : loadEnd;
    std::int32_t t = 0;
    for (; t < first; ++t) {
      Step<true, false>(t);
    }
    if (loadEnd > storeBegin) {
      for (; t < second; ++t) {
        Step<true, true>(t);
      }
    } else {
      for (; t < second; ++t) {
        Step<false, false>(t);
      }
    }
    for (; t < end; ++t) {
      Step<false, true>(t);
    }
    // The last digit's remainder at position 1.
    a_[1] = B::LastLane(remainders_[V - 1]);

    for (int v = 0; v < V; ++v) {
      for (int l = 0; l < kLanes; ++l) {
        out[l * V + v] = digitChars[B::LaneValue(carries_[v], l)];
      }
    }
  }

 private:
  // The ring holds each time step's entry twice, kRingSlots apart, so that the entries of steps t, t - 1,
  // ..., t - V + 1 lie side by side below Slot(t) + kRingSlots, at fixed offsets from one pointer.
  [[gnu::always_inline]] void FillRing(std::int32_t t) {
    const Int sum = B::Splat(n_ - t + 1) + laneOffsets_;
    const Int d = B::Max(sum, one_);
    const Float rcp = Reciprocal<B>(d);
    const int slot = t & (kRingSlots - 1);
    ringDivisors_[slot] = d;
    ringDivisors_[slot + kRingSlots] = d;
    ringReciprocals_[slot] = rcp;
    ringReciprocals_[slot + kRingSlots] = rcp;
  }

  template <bool kLoad, bool kStore>
  [[gnu::always_inline]] void Step(std::int32_t t) {
    FillRing(t);
    std::int32_t leaving = 0;
    const Int first = B::RotateIn(remainders_[V - 1], kLoad ? a_[n_ - t] : 0, leaving);
    if constexpr (kStore) {
      a_[n_ - t + kGroup] = leaving;
    }
    // Entries of step t - v are at divisors[-v] and reciprocals[-v].
    const int newest = (t & (kRingSlots - 1)) + kRingSlots;
    const Int* divisors = ringDivisors_ + newest;
    const Float* reciprocals = ringReciprocals_ + newest;
#pragma GCC unroll 16
    for (int v = V - 1; v >= 1; --v) {
      DivideLanes<B, kNarrow>(remainders_[v - 1] * 10 + carries_[v], divisors[-v], reciprocals[-v],
                              carries_[v], remainders_[v]);
    }
    DivideLanes<B, kNarrow>(first * 10 + carries_[0], divisors[0], reciprocals[0], carries_[0],
                            remainders_[0]);
  }

  std::int32_t* a_;
  std::int32_t n_;
  Int laneOffsets_;
  Int one_;
  Int remainders_[V];
  Int carries_[V];
  Int ringDivisors_[2 * kRingSlots];
  Float ringReciprocals_[2 * kRingSlots];
};

template <class B, int V, bool kNarrow>
void RunGroupOf(std::int32_t* a, std::int32_t n, char* out, const char* digitChars) {
  Wavefront<B, V, kNarrow> wavefront(a, n);
  wavefront.Run(out, digitChars);
}

template <class B, bool kNarrow>
void RunGroupWith(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars) {
  switch (vectors) {
    case 1:
      return RunGroupOf<B, 1, kNarrow>(a, n, out, digitChars);
    case 2:
      return RunGroupOf<B, 2, kNarrow>(a, n, out, digitChars);
    case 3:
      return RunGroupOf<B, 3, kNarrow>(a, n, out, digitChars);
    case 4:
      return RunGroupOf<B, 4, kNarrow>(a, n, out, digitChars);
    case 5:
      return RunGroupOf<B, 5, kNarrow>(a, n, out, digitChars);
    case 6:
      return RunGroupOf<B, 6, kNarrow>(a, n, out, digitChars);
    case 7:
      return RunGroupOf<B, 7, kNarrow>(a, n, out, digitChars);
    case 8:
      return RunGroupOf<B, 8, kNarrow>(a, n, out, digitChars);
    case 9:
      return RunGroupOf<B, 9, kNarrow>(a, n, out, digitChars);
    default:
      return RunGroupOf<B, 10, kNarrow>(a, n, out, digitChars);
  }
}

// The kernel entry for a backend: vectors (1..kMaxVectors) picks the group size, and the narrow division
// serves whenever every divisor of a real position, up to n + 1, allows it. wide forces the wide division.
template <class B>
void RunGroup(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars, bool wide) {
  if (!wide && n < kNarrowDivisorLimit) {
    RunGroupWith<B, true>(a, n, vectors, out, digitChars);
  } else {
    RunGroupWith<B, false>(a, n, vectors, out, digitChars);
  }
}

// The kernel's division on its own, for checking it at the extremes: count pairs x[i] / d[i] with d[i] >= 1.
template <class B, bool kNarrow>
void DivideMany(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                std::int32_t* remainders, std::size_t count) {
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
    const typename B::Int divisors = B::Load(ds);
    typename B::Int q;
    typename B::Int r;
    DivideLanes<B, kNarrow>(B::Load(xs), divisors, Reciprocal<B>(divisors), q, r);
    for (std::size_t l = 0; l < width; ++l) {
      quotients[i + l] = B::LaneValue(q, static_cast<int>(l));
      remainders[i + l] = B::LaneValue(r, static_cast<int>(l));
    }
  }
}

// The division entry for a backend: the wide division when wide is set, else the narrow one.
template <class B>
void Divide(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients, std::int32_t* remainders,
            std::size_t count, bool wide) {
  if (wide) {
    DivideMany<B, false>(x, d, quotients, remainders, count);
  } else {
    DivideMany<B, true>(x, d, quotients, remainders, count);
  }
}

}  // namespace vellomar::wavefront
