#pragma once

// The pipelined engine with the way its threads are started, for the tests that make the system refuse
// threads. Internal to the engine and its tests.

#include <cstdint>
#include <string>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "engine/WorkerThreads.h"

namespace vellomar {

// The cells an array is cut into are at least minCellLength positions long where that leaves more than one
// per thread; the engine's own bound is this.
inline constexpr std::int32_t kMinCellLength = 4096;

// ComputeEDigitsPipelined with the cells' length bound and its threads started by start. When threads are
// refused, the run goes on with the threads that did start (the one-thread engine when none did), with the
// same text, array and notifications; threadsUsed (if given) receives the number of threads that computed,
// the caller's included.
std::string ComputeEDigitsPipelined(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                                    int threads, std::int32_t minThreadLength, std::int32_t minCellLength,
                                    const ProgressReceiver& progress, ThreadStart start,
                                    int* threadsUsed = nullptr);

// The same with the text so far at every notification, as the DigitsReceiver form of ComputeEDigitsParallel.
std::string ComputeEDigitsPipelined(const DigitKernel& kernel, std::int32_t count, RemainderArray& remainders,
                                    int threads, std::int32_t minThreadLength, std::int32_t minCellLength,
                                    const DigitsReceiver& digits, ThreadStart start,
                                    int* threadsUsed = nullptr);

}  // namespace vellomar
