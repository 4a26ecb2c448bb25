#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// "2," followed by count decimals of e ("2," alone for count <= 0), computed without the spigot: the series
// 1 + 1/1! + 1/2! + ... summed exactly by binary splitting with GMP, scaled to count + 10 decimals and cut
// back to count, so that it checks the engine by an independent road.
std::string ComputeEDigitsBySeries(std::int32_t count);

}  // namespace vellomar
