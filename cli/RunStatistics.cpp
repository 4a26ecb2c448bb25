/*
 * Sorts its own copy of the times, then reads the extremes and the median from their places in it.
 */
#include "cli/RunStatistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vellomar {

RunStatistics ComputeRunStatistics(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  RunStatistics result;
  result.min = times.front();
  result.max = times.back();
  // Times of 1, 2, 4 and 8 give (2 + 4) / 2 = 3.
  result.median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  result.mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(n);
  // A single time would divide by 0, so its deviation stays unset.
  if (n > 1) {
    double squares = 0;
    for (const double time : times) {
      squares += (time - result.mean) * (time - result.mean);
    }
    result.stddev = std::sqrt(squares / static_cast<double>(n - 1));
  }
  return result;
}

}  // namespace vellomar
