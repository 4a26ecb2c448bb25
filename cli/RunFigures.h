#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellomar {

// What a run of vellomar-cli measured and how it ended, for --json. Unset fields are null in the JSON: a run
// that ends before its count is read has no count, one that ends before a computation has no times.
struct RunFigures {
  std::optional<std::int32_t> count;
  std::int32_t terms = 0;
  // The threads the last run computed on, and those asked for (--threads or the default).
  std::optional<int> threads;
  std::optional<int> threadsRequested;
  std::string kernel;
  // The last counted run's computation time and the time of writing the digits.
  std::optional<long double> computationSeconds;
  std::optional<long double> outputSeconds;
  // Unset without --verify and --check.
  std::optional<bool> verified;
  std::optional<bool> checked;
  // Exit status and, on failure, the message of the error line.
  int status = 0;
  std::string error;
  std::string processor;
  std::string operatingSystem;
  // Every counted run's computation time and CPU time in user and system mode, in seconds.
  std::vector<double> times;
  std::vector<double> userTimes;
  std::vector<double> systemTimes;
  int warmup = 0;
  // The whole process's CPU time and peak resident memory up to the report.
  double cpuUserSeconds = 0;
  double cpuSystemSeconds = 0;
  std::int64_t peakResidentBytes = 0;
  // The time of the --verify and --check comparisons, unset without them.
  std::optional<double> checkSeconds;
};

// The figures as one line of JSON. The keys, in this order: "count", "terms", "threads", "kernel",
// "computation_seconds", "output_seconds", "division_steps" (count x terms digit-step divisions, 0 for a
// count of 0 or less), "division_steps_per_second" and "digits_per_second" (null when the computation time
// is 0), "verified" (true, false or null), "version"; then "status", "error", "checked", "threads_requested",
// "processor", "os", "runs", "warmup", hyperfine's "times", "mean", "stddev", "median", "min", "max", "user",
// "system" (means of the counted runs), "cpu_user_seconds", "cpu_system_seconds", "peak_rss_bytes",
// "check_seconds". Numbers are plain JSON numbers, whatever the locale; texts that are not UTF-8 have
// their bad bytes replaced by U+FFFD.
std::string RunFiguresJson(const RunFigures& figures);

}  // namespace vellomar
