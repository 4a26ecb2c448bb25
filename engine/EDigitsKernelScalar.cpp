// The wavefront kernel on plain scalar lanes: needs no vector extension, and the compiler is free to
// vectorise the lane loops for whatever it targets.
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsWavefront.h"

namespace vellomar::kernels {
namespace {

// Eight lanes: the compiler vectorises each lane loop into one AVX2 register or two SSE2 ones.
constexpr int kLanes = 8;

template <class T>
struct Lanes {
  T lane[kLanes];

  friend Lanes operator+(const Lanes& a, const Lanes& b) {
    Lanes s;
    for (int l = 0; l < kLanes; ++l) {
      s.lane[l] = a.lane[l] + b.lane[l];
    }
    return s;
  }
  friend Lanes operator-(const Lanes& a, const Lanes& b) {
    Lanes s;
    for (int l = 0; l < kLanes; ++l) {
      s.lane[l] = a.lane[l] - b.lane[l];
    }
    return s;
  }
  friend Lanes operator*(const Lanes& a, const Lanes& b) {
    Lanes s;
    for (int l = 0; l < kLanes; ++l) {
      s.lane[l] = a.lane[l] * b.lane[l];
    }
    return s;
  }
  friend Lanes operator/(const Lanes& a, const Lanes& b) {
    Lanes s;
    for (int l = 0; l < kLanes; ++l) {
      s.lane[l] = a.lane[l] / b.lane[l];
    }
    return s;
  }
  friend Lanes operator*(const Lanes& a, T factor) {
    Lanes s;
    for (int l = 0; l < kLanes; ++l) {
      s.lane[l] = a.lane[l] * factor;
    }
    return s;
  }
  friend Lanes operator&(const Lanes& a, const Lanes& b) {
    Lanes s;
    for (int l = 0; l < kLanes; ++l) {
      s.lane[l] = a.lane[l] & b.lane[l];
    }
    return s;
  }
  // Arithmetic shift: the sign fills in.
  friend Lanes operator>>(const Lanes& a, int bits) {
    Lanes s;
    for (int l = 0; l < kLanes; ++l) {
      s.lane[l] = a.lane[l] >> bits;
    }
    return s;
  }
};

// Every lane moves up by one: first enters lane 0 and the last lane leaves into leaving.
template <class T>
Lanes<T> RotateLanesIn(const Lanes<T>& v, T first, T& leaving) {
  leaving = v.lane[kLanes - 1];
  Lanes<T> r;
  r.lane[0] = first;
  for (int l = 1; l < kLanes; ++l) {
    r.lane[l] = v.lane[l - 1];
  }
  return r;
}

struct ScalarLanes {
  static constexpr int kLanes = vellomar::kernels::kLanes;
  static constexpr int kMaxVectors = 10;
  using Int = Lanes<std::int32_t>;
  using Float = Lanes<float>;

  static Int Splat(std::int32_t value) {
    Int v;
    for (int l = 0; l < kLanes; ++l) {
      v.lane[l] = value;
    }
    return v;
  }
  static Float SplatFloat(float value) {
    Float v;
    for (int l = 0; l < kLanes; ++l) {
      v.lane[l] = value;
    }
    return v;
  }
  static Int LaneMultiples(std::int32_t step) {
    Int v;
    for (int l = 0; l < kLanes; ++l) {
      v.lane[l] = l * step;
    }
    return v;
  }
  static Int Load(const std::int32_t* values) {
    Int v;
    for (int l = 0; l < kLanes; ++l) {
      v.lane[l] = values[l];
    }
    return v;
  }
  static Float ToFloat(const Int& v) {
    Float f;
    for (int l = 0; l < kLanes; ++l) {
      f.lane[l] = static_cast<float>(v.lane[l]);
    }
    return f;
  }
  static Int Truncate(const Float& f) {
    Int v;
    for (int l = 0; l < kLanes; ++l) {
      v.lane[l] = static_cast<std::int32_t>(f.lane[l]);
    }
    return v;
  }
  static Int Max(const Int& a, const Int& b) {
    Int v;
    for (int l = 0; l < kLanes; ++l) {
      v.lane[l] = a.lane[l] > b.lane[l] ? a.lane[l] : b.lane[l];
    }
    return v;
  }
  // The divisor of each position: p + offset up to sliceEnd, 10 above it, 1 below 1.
  template <class L>
  static L SliceDivisors(const L& p, const L& offset, const L& sliceEnd) {
    L d;
    for (int l = 0; l < kLanes; ++l) {
      d.lane[l] = p.lane[l] < 1 ? 1 : p.lane[l] > sliceEnd.lane[l] ? 10 : p.lane[l] + offset.lane[l];
    }
    return d;
  }
  static Int RotateIn(const Int& v, std::int32_t first, std::int32_t& leaving) {
    return RotateLanesIn(v, first, leaving);
  }
  static std::int32_t LastLane(const Int& v) { return v.lane[kLanes - 1]; }
  static std::int32_t LaneValue(const Int& v, int lane) { return v.lane[lane]; }

  // The float wavefront's operations; a*b + c stays two roundings in the language mode the build uses.
  using F = Float;
  static constexpr bool kFusedMultiplyAdd = false;
  static constexpr bool kTowardZero = false;
  static constexpr bool kTowardZeroNarrow = false;
  // Read only where kTowardZero holds.
  [[maybe_unused]] static constexpr bool kTowardZeroByTruncation = false;
  // The corrected float division's compare-and-adjust per lane measured ten times slower than the integer
  // division (docs/engine.md, "Measured choices"): past kNarrow, groups go wide.
  static constexpr bool kCorrectedPays = false;
  static constexpr bool kDouble = false;
  static constexpr bool kDoublePays = false;
  struct RoundingScope {};
  static F SplatF(float value) { return SplatFloat(value); }
  static F LaneMultiplesF(int step) { return ToF(LaneMultiples(step)); }
  static F ToF(const Int& v) { return ToFloat(v); }
  static F MulAdd(const F& a, const F& b, const F& c) { return a * b + c; }
  static F NegMulAdd(const F& a, const F& b, const F& c) { return c - a * b; }
  // Toward zero, through the integers: every value here is below 2^31.
  static F Trunc(const F& v) { return ToF(Truncate(v)); }
  static F MaxF(const F& a, const F& b) {
    F v;
    for (int l = 0; l < kLanes; ++l) {
      v.lane[l] = a.lane[l] > b.lane[l] ? a.lane[l] : b.lane[l];
    }
    return v;
  }
  static void UndoOvershoot(F& q, F& r, const F& d) {
    for (int l = 0; l < kLanes; ++l) {
      const bool negative = r.lane[l] < 0.0f;  // -0 counts as 0
      r.lane[l] = negative ? r.lane[l] + d.lane[l] : r.lane[l];
      q.lane[l] = negative ? q.lane[l] - 1.0f : q.lane[l];
    }
  }
  static F RotateIn(const F& v, float first, float& leaving) { return RotateLanesIn(v, first, leaving); }
  static float LaneValue(const F& v, int lane) { return v.lane[lane]; }
};

}  // namespace

VELLOMAR_DIGIT_KERNEL(Scalar, ScalarLanes, KernelNeeds::kBaseline);

}  // namespace vellomar::kernels
