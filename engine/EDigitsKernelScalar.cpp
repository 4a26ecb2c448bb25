// The wavefront kernel on plain scalar lanes: needs no vector extension, and the compiler is free to
// vectorise the lane loops for whatever it targets.
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsWavefront.h"

namespace vellomar::kernels {
namespace {

constexpr int kLanes = wavefront::kLanes;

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

struct ScalarLanes {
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
  static Int RotateIn(const Int& v, std::int32_t first, std::int32_t& leaving) {
    leaving = v.lane[kLanes - 1];
    Int r;
    r.lane[0] = first;
    for (int l = 1; l < kLanes; ++l) {
      r.lane[l] = v.lane[l - 1];
    }
    return r;
  }
  static std::int32_t LastLane(const Int& v) { return v.lane[kLanes - 1]; }
  static std::int32_t LaneValue(const Int& v, int lane) { return v.lane[lane]; }
};

}  // namespace

void RunGroupScalar(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                    bool wide) {
  wavefront::RunGroup<ScalarLanes>(a, n, vectors, out, digitChars, wide);
}

void DivideScalar(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                  std::int32_t* remainders, std::size_t count, bool wide) {
  wavefront::Divide<ScalarLanes>(x, d, quotients, remainders, count, wide);
}

}  // namespace vellomar::kernels
