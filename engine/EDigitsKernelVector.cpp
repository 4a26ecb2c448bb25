// The vector-extension kernel at the build's baseline instruction set: runs on every processor the build
// targets.
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsVectorLanes.h"

namespace vellomar::kernels {

void RunGroupVector(std::int32_t* a, std::int32_t n, int vectors, char* out, const char* digitChars,
                    bool wide) {
  wavefront::RunGroup<VectorLanes>(a, n, vectors, out, digitChars, wide);
}

void DivideVector(const std::int32_t* x, const std::int32_t* d, std::int32_t* quotients,
                  std::int32_t* remainders, std::size_t count, bool wide) {
  wavefront::Divide<VectorLanes>(x, d, quotients, remainders, count, wide);
}

}  // namespace vellomar::kernels
