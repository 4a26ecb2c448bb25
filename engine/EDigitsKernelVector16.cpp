// The vector-extension kernel at the build's baseline instruction set with 16 lanes: the wavefront of the
// AVX-512 kernel, compiled for any processor (on x86-64 as SSE2 quarters), so that the 16-lane wavefront is
// tested on every machine. It is the slowest kernel here and never chosen where another runs.
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsVectorLanes.h"

namespace vellomar::kernels {

VELLOMAR_DIGIT_KERNEL(Vector16, VectorLanes<16>, KernelNeeds::kBaseline);

}  // namespace vellomar::kernels
