// The vector-extension kernel compiled for AVX2 and FMA (this file alone gets -mavx2 -mfma). It is only
// called after the processor has been seen to support both. The file includes nothing but the kernel
// headers, the intrinsics (always inlined, never emitted on their own) and <type_traits> (types only), so no
// inline library code is compiled here with instructions an older processor lacks.
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsVectorLanes.h"

#if !defined(__AVX2__) || !defined(__FMA__)
#error "this file must be compiled with AVX2 and FMA enabled"
#endif

namespace vellomar::kernels {

VELLOMAR_DIGIT_KERNEL(Avx2, VectorLanes<8>, KernelNeeds::kAvx2Fma);

}  // namespace vellomar::kernels
