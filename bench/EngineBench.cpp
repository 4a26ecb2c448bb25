// The digit engine side by side: the plain reference, ComputeEDigits (the fastest kernel this processor
// runs) and every compiled kernel, at 1000, 10000 and 100000 digits. After the runs a summary gives each
// path's time, division steps per second and speed-up over the reference, and checks that all paths gave
// the same text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"

namespace vellomar {
namespace {

using Compute = std::function<std::string(std::int32_t, RemainderArray&, const ProgressReceiver&)>;

const std::int32_t kCounts[] = {1000, 10000, 100000};

// The text each (path, count) produced, to check after the runs that the paths agree.
std::map<std::pair<std::string, std::int32_t>, std::string> g_texts;

void ComputeDigits(benchmark::State& state, const std::string& path, const Compute& compute) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  const std::int64_t steps = static_cast<std::int64_t>(count) * CountSeriesTerms(count);
  const ProgressReceiver progress = [](std::int32_t) {};
  std::string text;
  for (auto _ : state) {
    RemainderArray array;
    text = compute(count, array, progress);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  g_texts[{path, count}] = std::move(text);
  state.counters["div_steps/s"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["digits"] = static_cast<double>(count);
}

// Prints the usual table, then the summary from the seconds per iteration it has seen.
class SideBySideReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved run reads cleanly.
  SideBySideReporter() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        const auto count =
            static_cast<std::int32_t>(std::stol(run.run_name.args.substr(0, run.run_name.args.find('/'))));
        seconds_[{run.run_name.function_name, count}] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
        if (std::find(order_.begin(), order_.end(), run.run_name.function_name) == order_.end()) {
          order_.push_back(run.run_name.function_name);
        }
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nprocessor kernel for ComputeEDigits: %s (8 lanes of 32 bits per vector)\n",
                FastestDigitKernel().name);
    std::printf("%-16s %8s %12s %14s %9s  %s\n", "path", "digits", "seconds", "div steps/s", "speed-up",
                "text");
    for (const std::int32_t count : kCounts) {
      const auto reference = seconds_.find({"Reference", count});
      const std::string* referenceText =
          g_texts.count({"Reference", count}) != 0 ? &g_texts[{"Reference", count}] : nullptr;
      const double steps = static_cast<double>(count) * CountSeriesTerms(count);
      for (const std::string& path : order_) {
        const auto found = seconds_.find({path, count});
        if (found == seconds_.end()) {
          continue;
        }
        const double ratio = reference != seconds_.end() ? reference->second / found->second : 0.0;
        const std::string& text = g_texts[{path, count}];
        const char* verdict = referenceText == nullptr ? "?" : (text == *referenceText ? "same" : "DIFFERS");
        if (referenceText != nullptr && text != *referenceText) {
          differs_ = true;
        }
        std::printf("%-16s %8d %12.6f %14.4g %8.2fx  %s\n", path.c_str(), count, found->second,
                    steps / found->second, ratio, verdict);
      }
    }
  }

  bool Differs() const { return differs_; }

 private:
  std::map<std::pair<std::string, std::int32_t>, double> seconds_;
  std::vector<std::string> order_;
  bool differs_ = false;
};

void RegisterAll() {
  std::vector<std::pair<std::string, Compute>> paths = {
      {"Reference", &ComputeEDigitsReference},
      {"ComputeEDigits", &ComputeEDigits},
  };
  for (const DigitKernel& kernel : DigitKernels()) {
    if (kernel.runs()) {
      paths.push_back(
          {std::string("Kernel") + kernel.name,
           [&kernel](std::int32_t count, RemainderArray& array, const ProgressReceiver& progress) {
             return ComputeEDigitsWith(kernel, count, array, progress);
           }});
    }
  }
  // Count by count, so that the paths stand side by side in the table.
  for (const std::int32_t count : kCounts) {
    for (const auto& [name, compute] : paths) {
      benchmark::RegisterBenchmark(name.c_str(), ComputeDigits, name, compute)
          ->Arg(count)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace
}  // namespace vellomar

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  vellomar::RegisterAll();
  vellomar::SideBySideReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // A path that computes other digits than the reference is no faster path.
  return reporter.Differs() ? 2 : 0;
}
