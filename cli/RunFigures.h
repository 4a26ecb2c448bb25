#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellomar {

// What a finished run of vellomar-cli measured, for --json.
struct RunFigures {
  std::int32_t count = 0;
  std::int32_t terms = 0;
  int threads = 1;
  std::string kernel;
  long double computationSeconds = 0;
  long double outputSeconds = 0;
  // Unset without --verify.
  std::optional<bool> verified;
};

// The figures as one line of JSON, keys in this order: "count", "terms", "threads", "kernel",
// "computation_seconds", "output_seconds", "division_steps" (count x terms digit-step divisions, 0 for a
// count of 0 or less), "division_steps_per_second" and "digits_per_second" (null when the computation time
// is 0), "verified" (true, false or null), "version". Numbers are plain JSON numbers, whatever the locale.
std::string RunFiguresJson(const RunFigures& figures);

}  // namespace vellomar
