// The vector-extension kernel at the build's baseline instruction set: runs on every processor the build
// targets.
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsVectorLanes.h"

namespace vellomar::kernels {

void RunGroupVector(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                    KernelDivision from) {
  wavefront::RunGroup<VectorLanes>(a, n, vectors, out, digitChars, from);
}

void RunSliceVector(std::int32_t* a, std::int32_t n, char* out, const char* digitChars, KernelDivision from,
                    const SliceShape& shape) {
  wavefront::RunSlice<VectorLanes>(a, n, out, digitChars, from, shape);
}

void DivideVector(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                  std::int32_t* remainders, std::size_t count, KernelDivision division) {
  wavefront::Divide<VectorLanes>(x, d, quotients, remainders, count, division);
}

extern const std::int32_t kNarrowDivisorLimitVector = wavefront::NarrowDivisorLimit<VectorLanes>();

}  // namespace vellomar::kernels
