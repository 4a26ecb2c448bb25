// The vector-extension kernel at the build's baseline instruction set, with 8 lanes: runs on every processor
// the build targets.
#include "engine/EDigitsKernelEntries.h"
#include "engine/EDigitsVectorLanes.h"

namespace vellomar::kernels {

VELLOMAR_DIGIT_KERNEL(Vector, VectorLanes<8>, KernelNeeds::kBaseline);

}  // namespace vellomar::kernels
