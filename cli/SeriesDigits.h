#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// "2," followed by count decimals of e ("2," alone for count <= 0), computed without the spigot: the series
// 1 + 1/1! + 1/2! + ... summed exactly by binary splitting with GMP, scaled to count + 10 decimals and cut
// back to count, so that it checks the engine by an independent road.
// When GMP cannot allocate, onOutOfMemory is called and must not return: GMP can neither unwind an
// exception nor go on without the memory. Without one, GMP's own report ends the process by abort().
using SeriesOutOfMemory = void (*)();
std::string ComputeEDigitsBySeries(std::int32_t count, SeriesOutOfMemory onOutOfMemory = nullptr);

}  // namespace vellomar
