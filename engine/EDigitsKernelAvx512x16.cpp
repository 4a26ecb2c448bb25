// The vector-extension kernel compiled for AVX-512 F, VL and DQ with 16 lanes: every vector one 512-bit
// register (the double division's two), ten of them per group with their carry and the division's constants
// in the 32 registers. Chosen only on cores with two 512-bit FMA units (KernelNeeds::kAvx512TwoFma,
// engine/ProcessorFeatures.cpp), where 512-bit vectors do about twice the work per cycle of 256-bit ones;
// with one unit they do not, and the 8-lane kernels run.
//
// Exactness: the divisions of engine/EDigitsWavefront.h, whose bounds hold lane by lane whatever the number
// of lanes. The file includes nothing but the kernel headers and the intrinsics, as EDigitsKernelAvx512.cpp.
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsVectorLanes.h"

#if !defined(__AVX512F__) || !defined(__AVX512VL__) || !defined(__AVX512DQ__) || !defined(__FMA__)
#error "this file must be compiled with AVX-512 F, VL, DQ and FMA enabled"
#endif

namespace vellomar::kernels {

VELLOMAR_DIGIT_KERNEL(Avx512x16, VectorLanes<16>, KernelNeeds::kAvx512TwoFma);

}  // namespace vellomar::kernels
