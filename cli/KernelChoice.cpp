/*
 * Looks kernels up by exact name in the engine's list and asks each whether this processor can run
 * it.
 */
#include "cli/KernelChoice.h"

namespace vellomar {

const DigitKernel* ChooseDigitKernel(const std::string& name, std::string& problem) {
  if (name.empty()) {
    return &FastestDigitKernel();
  }
  for (const DigitKernel& kernel : DigitKernels()) {
    if (name == kernel.name) {
      // A known kernel that cannot run ends the search with its own message; no other kernel is
      // put in its place.
      if (!kernel.runs()) {
        problem = "kernel '" + name + "' cannot run on this processor: it lacks " + kernel.missing();
        return nullptr;
      }
      return &kernel;
    }
  }
  problem = "unknown kernel '" + name + "'; --kernel=help lists those this processor runs";
  return nullptr;
}

std::string RunnableKernelList() {
  std::string list;
  for (const DigitKernel& kernel : DigitKernels()) {
    if (kernel.runs()) {
      list += kernel.name;
      list += '\n';
    }
  }
  return list;
}

}  // namespace vellomar
