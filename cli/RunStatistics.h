#pragma once

#include <optional>
#include <vector>

namespace vellomar {

// The spread of the counted runs' times, as hyperfine states its own: the arithmetic mean, the sample
// standard deviation (n - 1; none for a single run), the median (the mean of the middle two for an even
// count), the least and the greatest.
struct RunStatistics {
  double mean = 0;
  std::optional<double> stddev;
  double median = 0;
  double min = 0;
  double max = 0;
};

// The statistics of times, which must not be empty.
RunStatistics ComputeRunStatistics(std::vector<double> times);

}  // namespace vellomar
