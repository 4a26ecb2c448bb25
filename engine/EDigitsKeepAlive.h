#pragma once

// The engine's keep-alive path with the size of its pieces as a parameter, for the tests that cut small
// arrays into pieces. Internal to the engine and its tests.

#include <cstdint>
#include <string>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"

namespace vellomar {

// ComputeEDigitsKeptAlive on the given kernel, arrays of at least 2 * piecePositions positions cut into
// pieces of piecePositions to twice that (piecePositions at least 80).
std::string ComputeEDigitsKeptAliveWith(const DigitKernel& kernel, std::int32_t count,
                                        RemainderArray& remainders, const ProgressReceiver& progress,
                                        const KeepAliveReceiver& keepAlive, std::int32_t piecePositions);

}  // namespace vellomar
