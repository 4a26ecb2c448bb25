// The FMA throughput probe for the choice of 16 lanes (this file alone gets the AVX-512 options; it is only
// called after cpuid and xgetbv have shown AVX-512 and the ZMM state). It includes nothing but the header and
// the intrinsics, so no library code is compiled here with instructions an older processor lacks.
#include <immintrin.h>

#include "engine/ProcessorFeatures.h"

#if !defined(__AVX512F__)
#error "this file must be compiled with AVX-512F enabled"
#endif

namespace vellomar {
namespace {

// Ten independent chains of multiply-adds: more than the units' latency times their count (4 x 2), so the
// loop runs at the units' throughput. Returns the time-stamp counter ticks it took.
template <class V, V (*Set)(float), V (*Fma)(V, V, V)>
[[gnu::noinline]] unsigned long long TimeChains(int rounds, float seed, float& sink) {
  V c0 = Set(seed), c1 = Set(seed + 1), c2 = Set(seed + 2), c3 = Set(seed + 3), c4 = Set(seed + 4);
  V c5 = Set(seed + 5), c6 = Set(seed + 6), c7 = Set(seed + 7), c8 = Set(seed + 8), c9 = Set(seed + 9);
  const V m = Set(0.999f);
  const V k = Set(0.001f);
  const unsigned long long start = __rdtsc();
  for (int i = 0; i < rounds; ++i) {
    c0 = Fma(c0, m, k), c1 = Fma(c1, m, k), c2 = Fma(c2, m, k), c3 = Fma(c3, m, k), c4 = Fma(c4, m, k);
    c5 = Fma(c5, m, k), c6 = Fma(c6, m, k), c7 = Fma(c7, m, k), c8 = Fma(c8, m, k), c9 = Fma(c9, m, k);
  }
  const unsigned long long ticks = __rdtsc() - start;
  const V sum = c0 + c1 + c2 + c3 + c4 + c5 + c6 + c7 + c8 + c9;
  sink += sum[0];
  return ticks;
}

__m256 Set256(float v) {
  return _mm256_set1_ps(v);
}
__m256 Fma256(__m256 a, __m256 b, __m256 c) {
  return _mm256_fmadd_ps(a, b, c);
}
__m512 Set512(float v) {
  return _mm512_set1_ps(v);
}
__m512 Fma512(__m512 a, __m512 b, __m512 c) {
  return _mm512_fmadd_ps(a, b, c);
}

}  // namespace

double MeasureFmaWidthRatio() {
  constexpr int kRounds = 20000;  // 200000 multiply-adds: about 40 microseconds at two per cycle
  volatile float seedSource = 1.0f;
  const float seed = seedSource;
  float sink = 0;
  // The first 512-bit instructions run slowly while the core powers its upper halves up (some ten
  // microseconds); a longer run of them first keeps that out of the timings.
  TimeChains<__m512, Set512, Fma512>(10 * kRounds, seed, sink);
  unsigned long long best256 = ~0ULL;
  unsigned long long best512 = ~0ULL;
  for (int round = 0; round < 5; ++round) {
    const unsigned long long t256 = TimeChains<__m256, Set256, Fma256>(kRounds, seed, sink);
    const unsigned long long t512 = TimeChains<__m512, Set512, Fma512>(kRounds, seed, sink);
    best256 = t256 < best256 ? t256 : best256;
    best512 = t512 < best512 ? t512 : best512;
  }
  volatile float keep = sink;
  (void)keep;
  // Each 512-bit multiply-add does twice the lanes' work of a 256-bit one.
  return best512 == 0 ? 0 : 2.0 * static_cast<double>(best256) / static_cast<double>(best512);
}

}  // namespace vellomar
