// The vector-extension kernel at the build's baseline instruction set: runs on every processor the build
// targets.
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsVectorLanes.h"

namespace vellomar::kernels {

VELLOMAR_DIGIT_KERNEL(Vector, VectorLanes, KernelNeeds::kBaseline);

}  // namespace vellomar::kernels
