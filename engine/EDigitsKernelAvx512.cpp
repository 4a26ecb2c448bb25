// The vector-extension kernel compiled for AVX-512 F, VL and DQ with 8 lanes (this file alone gets
// -mavx512f -mavx512vl -mavx512dq besides -mavx2 -mfma): the AVX2 design in EVEX-encoded 256-bit registers,
// for the AVX-512 processors with one 512-bit FMA unit, where 512-bit vectors do no more work per cycle than
// 256-bit ones. It is only called after the processor has been seen to support AVX-512 and the operating
// system to save the ZMM state (cpuid and xgetbv, engine/ProcessorFeatures.cpp).
//
// Exactness: the divisions are those of engine/EDigitsWavefront.h, proven there; nothing in their bounds
// depends on the number or width of the lanes, only on each lane's float operations (a fused multiply-add
// rounded once, toward zero for the toward-zero division). What this kernel changes is the choice: the
// toward-zero division serves kNarrow's divisors as well (kTowardZeroNarrow), since it serves all of them
// (up to 937874).
//
// The file includes nothing but the kernel headers, the intrinsics (always inlined, never emitted on their
// own) and <type_traits> (types only), so no inline library code is compiled here with instructions an older
// processor lacks.
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsVectorLanes.h"

#if !defined(__AVX512F__) || !defined(__AVX512VL__) || !defined(__AVX512DQ__) || !defined(__FMA__)
#error "this file must be compiled with AVX-512 F, VL, DQ and FMA enabled"
#endif

namespace vellomar::kernels {

VELLOMAR_DIGIT_KERNEL(Avx512, VectorLanes<8>, KernelNeeds::kAvx512);

}  // namespace vellomar::kernels
