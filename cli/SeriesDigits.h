#pragma once

#include <cstdint>
#include <string>

#include "runtime/Exceptions.h"

namespace vellomar {

// "2," followed by count decimals of e ("2," alone for count <= 0), computed without the spigot: the series
// 1 + 1/1! + 1/2! + ... summed exactly by binary splitting with GMP, scaled to count + 10 decimals and cut
// back to count, so that it checks the engine by an independent road.
// When GMP cannot allocate, onOutOfMemory is called and must not return: GMP can neither unwind an
// exception nor go on without the memory. Without one, GMP's own report ends the process by abort().
// GMP's scratch space comes from the stack; where the calling thread has too little of it, the check runs
// on a thread of its own with enough, and where that thread cannot start it throws ESeriesThread with the
// reason ("cannot start the check: Resource temporarily unavailable").
using SeriesOutOfMemory = void (*)();

class ESeriesThread : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ESeriesThread"; }
};

std::string ComputeEDigitsBySeries(std::int32_t count, SeriesOutOfMemory onOutOfMemory = nullptr);

}  // namespace vellomar
