/*
 * Finds out what the processor and the operating system support from cpuid and XCR0, and reports
 * it as the name of the first missing requirement, or nullptr when nothing is missing. The checks
 * build on each other: AVX-512 first repeats the AVX2 and FMA checks, and the timing probe runs
 * only once AVX-512 has passed. Verdicts and the measured ratio sit in function-local statics, so
 * each is worked out once, on first use.
 */
#include "engine/ProcessorFeatures.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VELLOMAR_X86 1
#endif

namespace vellomar {

#if defined(VELLOMAR_X86)
namespace {

// ProcessorModel copies this struct as 16 raw bytes of text, so the field order matters.
struct Cpuid {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// An unsupported leaf yields all zeros, so every feature bit tested in it reads as missing.
Cpuid Query(unsigned leaf, unsigned subleaf = 0) {
  Cpuid r;
  if (__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) {
    return Cpuid{};
  }
  return r;
}

// The register state the operating system saves on a context switch (XCR0), where it says so (OSXSAVE).
std::uint64_t SavedState() {
  // Without OSXSAVE, xgetbv raises an invalid-opcode fault, so this test must come first; 0 then
  // fails both mask checks.
  if ((Query(1).ecx & bit_OSXSAVE) == 0) {
    return 0;
  }
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  // xgetbv by its encoding: the intrinsic would need the whole file built with -mxsave.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

constexpr std::uint64_t kSseYmmState = 0x6;      // XMM and the upper YMM halves
constexpr std::uint64_t kZmmState = 0x6 | 0xe0;  // besides: opmask, upper ZMM0-15 halves, ZMM16-31

const char* MissingAvx2Fma() {
  const Cpuid basic = Query(1);
  const Cpuid extended = Query(7);
  if ((basic.ecx & bit_AVX) == 0) {
    return "AVX";
  }
  if ((extended.ebx & bit_AVX2) == 0) {
    return "AVX2";
  }
  if ((basic.ecx & bit_FMA) == 0) {
    return "FMA";
  }
  // All mask bits must be set: a saved state of 0x3 leaves 0x2 here and fails, 0x7 leaves 0x6 and
  // passes.
  if ((SavedState() & kSseYmmState) != kSseYmmState) {
    return "YMM state saved by the operating system";
  }
  return nullptr;
}

const char* MissingAvx512() {
  if (const char* missing = MissingAvx2Fma()) {
    return missing;
  }
  const Cpuid extended = Query(7);
  if ((extended.ebx & bit_AVX512F) == 0) {
    return "AVX-512F";
  }
  if ((extended.ebx & bit_AVX512VL) == 0) {
    return "AVX-512VL";
  }
  if ((extended.ebx & bit_AVX512DQ) == 0) {
    return "AVX-512DQ";
  }
  if ((SavedState() & kZmmState) != kZmmState) {
    return "ZMM state saved by the operating system";
  }
  return nullptr;
}

}  // namespace
#endif

// Equal tick counts give a ratio of 2.0; 512-bit runs taking twice as long give 1.0.
const char* MissingTwoFmaUnits(double ratio) {
  return ratio >= kTwoFmaUnitsRatio ? nullptr : "two 512-bit FMA units";
}

double FmaWidthRatio() {
#if defined(__x86_64__)
  // The guard keeps 512-bit instructions from faulting on processors without them; 0 means not
  // measured.
  static const double ratio =
      MissingProcessorFeature(KernelNeeds::kAvx512) == nullptr ? MeasureFmaWidthRatio() : 0;
  return ratio;
#else
  return 0;
#endif
}

const char* MissingProcessorFeature(KernelNeeds needs) {
  switch (needs) {
    case KernelNeeds::kBaseline:
      return nullptr;
#if defined(VELLOMAR_X86)
    case KernelNeeds::kAvx2Fma: {
      static const char* const missing = MissingAvx2Fma();
      return missing;
    }
    case KernelNeeds::kAvx512: {
      static const char* const missing = MissingAvx512();
      return missing;
    }
    case KernelNeeds::kAvx512TwoFma: {
      if (const char* missing = MissingProcessorFeature(KernelNeeds::kAvx512)) {
        return missing;
      }
      static const char* const missing = MissingTwoFmaUnits(FmaWidthRatio());
      return missing;
    }
#else
    case KernelNeeds::kAvx2Fma:
      return "AVX2 (not an x86 processor)";
    case KernelNeeds::kAvx512:
    case KernelNeeds::kAvx512TwoFma:
      return "AVX-512F (not an x86 processor)";
#endif
  }
  // Reached only for a value outside the enumerators, which is thus reported as unsupported.
  return "an unknown feature";
}

std::string ProcessorModel() {
#if defined(VELLOMAR_X86)
  if (Query(0x80000000).eax >= 0x80000004) {
    // Three leaves of 16 bytes fill 48; the last byte stays zero and ends the string.
    char brand[49] = {};
    for (unsigned i = 0; i < 3; ++i) {
      const Cpuid part = Query(0x80000002 + i);
      std::memcpy(brand + std::size_t{16} * i, &part, 16);
    }
    std::string model(brand);
    const auto first = model.find_first_not_of(' ');
    const auto last = model.find_last_not_of(' ');
    // A blank or empty brand has no first non-space and falls through to the fallback.
    if (first != std::string::npos) {
      return model.substr(first, last - first + 1);
    }
  }
#endif
  return "unknown processor";
}

}  // namespace vellomar
