#pragma once

// What the processor and the operating system offer the digit kernels, asked once (cpuid, xgetbv).

#include <string>

#include "engine/EDigitsKernelEntries.h"

namespace vellomar {

// The first feature that a kernel with these needs lacks here ("AVX2", "FMA", "AVX-512F", "YMM state saved
// by the operating system", ...), or nullptr where it runs.
const char* MissingProcessorFeature(KernelNeeds needs);

// The choice of 16 lanes: a core with two 512-bit FMA units does about twice the multiply-add work per cycle
// with 512-bit vectors as with 256-bit ones (1.77x measured on a Skylake-SP Xeon); a core with one (the
// smaller Xeons, client Ice Lake, AMD Zen 4, which splits them in two) does about the same (1.0x). The
// engine measures it once per process, about a millisecond, rather than keeping a table of processor models,
// which no list of model names keeps complete (virtual machines report their own, and the unit count varies
// within one family); the ratio is stable where a timing of the whole kernel is not.
inline constexpr double kTwoFmaUnitsRatio = 1.4;  // halfway between one unit's 1.0 and two units' 1.77-2.0

// What a core with the given ratio of 512-bit to 256-bit FMA work per cycle lacks for the 16-lane kernel
// ("two 512-bit FMA units"), or nullptr where it has them.
const char* MissingTwoFmaUnits(double ratio);

// The ratio measured here, once per process (0 where the processor or the operating system has no AVX-512).
double FmaWidthRatio();

#if defined(__x86_64__)
// The probe itself (engine/FmaWidthProbe.cpp, built for AVX-512): call only where AVX-512 runs.
double MeasureFmaWidthRatio();
#endif

// The processor's model as it names itself (cpuid's brand string), or "unknown processor".
std::string ProcessorModel();

}  // namespace vellomar
