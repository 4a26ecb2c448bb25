#pragma once

#include <string>

#include "engine/EDigitsKernels.h"

namespace vellomar {

// The digit kernel --kernel names, by the name engine_bench prints; an empty name is the fastest this
// processor runs. nullptr with problem set for a name that no kernel has, or one this processor cannot run.
const DigitKernel* ChooseDigitKernel(const std::string& name, std::string& problem);

// The names of the kernels this processor runs, slowest first, one a line: --kernel=help.
std::string RunnableKernelList();

}  // namespace vellomar
