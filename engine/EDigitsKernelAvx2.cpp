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

void RunGroupAvx2(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                  KernelDivision from) {
  wavefront::RunGroup<VectorLanes>(a, n, vectors, out, digitChars, from);
}

void RunSliceAvx2(std::int32_t* a, std::int32_t n, char* out, const char* digitChars, KernelDivision from,
                  const SliceShape& shape) {
  wavefront::RunSlice<VectorLanes>(a, n, out, digitChars, from, shape);
}

void DivideAvx2(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                std::int32_t* remainders, std::size_t count, KernelDivision division) {
  wavefront::Divide<VectorLanes>(x, d, quotients, remainders, count, division);
}

extern const std::int32_t kNarrowDivisorLimitAvx2 = wavefront::NarrowDivisorLimit<VectorLanes>();

}  // namespace vellomar::kernels
