#include <algorithm>
#include <cstdint>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"

namespace vellomar {

// The pipeline's choice: one stage per thread while each keeps kMinStageLength positions, one thread below
// kMinParallelCount digits and wherever fewer than two stages remain. The engine test holds this against
// the threads a run really has.
int ParallelThreadCount(std::int32_t count, std::int32_t terms, int threads) {
  if (count < kMinParallelCount) {
    return 1;
  }
  const std::int64_t stages = std::min<std::int64_t>(threads, terms / kMinStageLength);
  return stages < 2 ? 1 : static_cast<int>(stages);
}

}  // namespace vellomar
