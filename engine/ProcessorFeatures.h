#pragma once

// What the processor and the operating system offer the digit kernels, asked once (cpuid, xgetbv).

#include <string>

#include "engine/EDigitsKernelEntries.h"

namespace vellomar {

// The first feature that a kernel with these needs lacks here ("AVX2", "FMA", "AVX-512F", "YMM state saved
// by the operating system", ...), or nullptr where it runs.
const char* MissingProcessorFeature(KernelNeeds needs);

// The processor's model as it names itself (cpuid's brand string), or "unknown processor".
std::string ProcessorModel();

}  // namespace vellomar
