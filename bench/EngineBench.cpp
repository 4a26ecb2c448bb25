// The digit engine side by side: the plain reference (the classic loop, one division with remainder per
// position), ComputeEDigits (the fastest kernel this processor runs), every compiled kernel, and
// ComputeEDigitsParallel on 1, 2, 4, 8 and all available threads, at 1000 to 1,000,000 digits (with the
// processor seconds per second and the voluntary context switches of each run). Then the
// pipeline forced onto small counts (Pipeline/<digits>/<threads>), which shows where threads start to pay,
// beside one thread and the default thread count at 2000 to 20000 digits.
//
// After the runs a summary gives each path's time, division steps per second and speed-up over the
// reference, and checks that all paths gave the same text. Both come from the benchmark's own timing of each
// iteration, not from the reporter, so they work with every flag (--benchmark_repetitions,
// --benchmark_report_aggregates_only, --benchmark_filter, ...). The reference and the portable kernels take
// minutes at 1,000,000 digits and do not run there; the speed-up there compares with the reference's rate at
// the largest count it ran, since its rate is flat (marked "*").
//
// At 2,000,000, 5,000,000 and 10,000,000 digits a whole run takes minutes to hours, so the
// Rate/<path>/<digits> rows measure the rate only (and at 100000 digits the same way, as the base of the
// flat rate): the array of that count's term count n, and the first kRateDigits digit steps of it
// (kReferenceRateDigits for the reference), each over all n positions. Every digit step of a run costs the
// same n divisions, so their rate is the whole run's. The paths are the reference, ComputeEDigits (the
// kernel the program picks) and every kernel that runs here. Each row checks its own digits against the
// first decimals of e (from the reference at its own term count) and fails when they differ; the summary
// gives the rate beside the reference's at the same count and beside the same path's rate at 100000 digits
// (flat: 1.00). Rate/Parallel<threads>/<digits> does the same for ComputeEDigitsParallel on two threads and
// on every available processor, timed from its notification at 2000 digits to the one at 6000, with the
// pipeline full; it checks those 6000 digits.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/AvailableProcessors.h"
#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "engine/ProcessorFeatures.h"

namespace vellomar {
namespace {

using Compute = std::function<std::string(std::int32_t, RemainderArray&, const ProgressReceiver&)>;

const std::int32_t kCounts[] = {1000, 10000, 100000, 200000, 1000000};
// Where threads start to pay: the pipeline forced onto these, beside one thread and the default.
const std::int32_t kCrossoverCounts[] = {1000, 2000, 4000, 6000, 8000, 10000, 20000};
// The largest count for the paths that run at about 3e8 (reference) or 2e9 (portable kernels) steps per
// second.
constexpr std::int32_t kSlowPathLimit = 200000;

// Counts measured by rate only, and the digit steps timed at each.
const std::int32_t kRateCounts[] = {100000, 2000000, 5000000, 10000000};
constexpr std::int32_t kRateDigits = 2000;
constexpr std::int32_t kReferenceRateDigits = 80;
// The count whose rate the large counts are held against.
constexpr std::int32_t kFlatRateBase = 100000;

struct Path {
  std::string name;
  Compute compute;
  bool slow;
};

struct Result {
  std::vector<double> seconds;  // one per iteration, over every repetition
  std::string text;
};

// What each (path, count) measured and produced.
std::map<std::pair<std::string, std::int32_t>, Result> g_results;

// This process's processor seconds (user and system, every thread) and voluntary context switches so far.
std::pair<double, double> CpuAndSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<double>(usage.ru_nvcsw)};
}

double StepsOf(std::int32_t count) {
  return static_cast<double>(count) * CountSeriesTerms(count);
}

void ComputeDigits(benchmark::State& state, const std::string& path, const Compute& compute) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  const ProgressReceiver progress = [](std::int32_t) {};
  Result& result = g_results[{path, count}];
  std::string text;
  double cpu = 0;
  double wall = 0;
  double switches = 0;
  for (auto _ : state) {
    RemainderArray array;
    const auto [cpuBefore, switchesBefore] = CpuAndSwitches();
    const auto start = std::chrono::steady_clock::now();
    text = compute(count, array, progress);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto [cpuAfter, switchesAfter] = CpuAndSwitches();
    result.seconds.push_back(seconds);
    wall += seconds;
    cpu += cpuAfter - cpuBefore;
    switches += switchesAfter - switchesBefore;
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  // What the threads cost besides the time: processor seconds per second (the threads busy at once, spinning
  // included) and the sleeps per run.
  state.counters["cpu/wall"] = wall > 0 ? cpu / wall : 0;
  state.counters["vol_switches"] = benchmark::Counter(switches, benchmark::Counter::kAvgIterations);
  result.text = std::move(text);
  state.counters["div_steps/s"] =
      benchmark::Counter(StepsOf(count), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["digits"] = static_cast<double>(count);
}

// The first digit steps at a large count on one kernel (nullptr: the plain DigitStep, the reference).
void ComputeRate(benchmark::State& state, const std::string& path, const DigitKernel* kernel) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  const std::int32_t digits = kernel != nullptr ? kRateDigits : kReferenceRateDigits;
  Result& result = g_results[{path, count}];
  std::string text;
  for (auto _ : state) {
    state.PauseTiming();
    RemainderArray array;
    std::int32_t n = 0;
    text = PrepareDigitRun(digits, array, n);
    // The term count of the large count, not of the digits computed.
    n = CountSeriesTerms(count);
    array.assign(static_cast<std::size_t>(n) + 1, 1);
    array[0] = 0;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (kernel != nullptr) {
      RunDigitSteps(*kernel, array.data(), n, text.data() + 2, 0, digits);
    } else {
      for (std::int32_t k = 0; k < digits; ++k) {
        text[static_cast<std::size_t>(k) + 2] = DigitChars[DigitStep(array.data(), n)];
      }
    }
    result.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  // More terms than the digits need change none of them: the first decimals of e.
  static const std::string expected = [] {
    RemainderArray array;
    return ComputeEDigitsReference(kRateDigits, array, [](std::int32_t) {});
  }();
  if (text.compare(0, text.size(), expected, 0, text.size()) != 0) {
    state.SkipWithError("the digits differ from the first decimals of e");
  }
  result.text = std::move(text);
  state.counters["div_steps/s"] = benchmark::Counter(static_cast<double>(digits) * CountSeriesTerms(count),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  state.counters["digits"] = static_cast<double>(count);
}

// The pipelined engine's rate at a large count on `threads` threads: from its notification at kRateDigits
// to the one at 3 * kRateDigits, with the pipeline full, over all n positions. The run stops there: the
// receiver throws, which ends every thread and reaches the caller.
constexpr std::int32_t kPipelineRateFrom = kRateDigits;
constexpr std::int32_t kPipelineRateTo = 3 * kRateDigits;

void ParallelRate(benchmark::State& state, const std::string& path, int threads) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  Result& result = g_results[{path, count}];
  struct Enough {};
  std::string text;
  for (auto _ : state) {
    RemainderArray array;
    std::chrono::steady_clock::time_point from;
    double seconds = 0;
    try {
      ComputeEDigitsParallel(count, array, threads, [&](std::int32_t done, std::string_view soFar) {
        if (done == kPipelineRateFrom) {
          from = std::chrono::steady_clock::now();
        } else if (done == kPipelineRateTo) {
          seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
          text.assign(soFar);
          throw Enough{};
        }
      });
      state.SkipWithError("the run ended before its notification at 6000 digits");
      return;
    } catch (const Enough&) {
      // The stop the receiver makes.
    }
    state.SetIterationTime(seconds);
    result.seconds.push_back(seconds);
  }
  static const std::string expected = [] {
    RemainderArray array;
    return ComputeEDigitsReference(kPipelineRateTo, array, [](std::int32_t) {});
  }();
  if (text != expected) {
    state.SkipWithError("the digits differ from the first decimals of e");
  }
  result.text = std::move(text);
  state.counters["div_steps/s"] =
      benchmark::Counter(static_cast<double>(kPipelineRateTo - kPipelineRateFrom) * CountSeriesTerms(count),
                         benchmark::Counter::kIsIterationInvariantRate);
  state.counters["digits"] = static_cast<double>(count);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<Path> AllPaths() {
  std::vector<Path> paths = {
      {"Reference", &ComputeEDigitsReference, true},
      {"ComputeEDigits", &ComputeEDigits, false},
  };
  for (const DigitKernel& kernel : DigitKernels()) {
    if (kernel.runs()) {
      paths.push_back(
          {std::string("Kernel") + kernel.name,
           [&kernel](std::int32_t count, RemainderArray& array, const ProgressReceiver& progress) {
             return ComputeEDigitsWith(kernel, count, array, progress);
           },
           &kernel != &FastestDigitKernel()});
    }
  }
  std::vector<int> threadCounts = {1, 2, 4, 8};
  if (std::find(threadCounts.begin(), threadCounts.end(), AvailableProcessors()) == threadCounts.end()) {
    threadCounts.push_back(AvailableProcessors());
  }
  for (const int threads : threadCounts) {
    paths.push_back({"Parallel" + std::to_string(threads),
                     [threads](std::int32_t count, RemainderArray& array, const ProgressReceiver& progress) {
                       return ComputeEDigitsParallel(count, array, threads, progress);
                     },
                     false});
  }
  return paths;
}

void RegisterAll(const std::vector<Path>& paths) {
  // Count by count, so that the paths stand side by side in the table.
  for (const std::int32_t count : kCounts) {
    for (const Path& path : paths) {
      if (path.slow && count > kSlowPathLimit) {
        continue;
      }
      benchmark::RegisterBenchmark(path.name.c_str(), ComputeDigits, path.name, path.compute)
          ->Arg(count)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  // The rate at the large counts: the reference and every kernel that runs here.
  for (const std::int32_t count : kRateCounts) {
    benchmark::RegisterBenchmark("Rate/Reference", ComputeRate, std::string("Rate/Reference"), nullptr)
        ->Arg(count)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Rate/ComputeEDigits", ComputeRate, std::string("Rate/ComputeEDigits"),
                                 &FastestDigitKernel())
        ->Arg(count)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const DigitKernel& kernel : DigitKernels()) {
      if (kernel.runs()) {
        const std::string name = std::string("Rate/Kernel") + kernel.name;
        benchmark::RegisterBenchmark(name.c_str(), ComputeRate, name, &kernel)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  // The pipelined engine's rate at the large counts on two threads and on every available processor.
  for (const std::int32_t count : kRateCounts) {
    for (const int threads : {2, AvailableProcessors()}) {
      const std::string name = "Rate/Parallel" + std::to_string(threads);
      benchmark::RegisterBenchmark(name.c_str(), ParallelRate, name, threads)
          ->Arg(count)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
      if (AvailableProcessors() == 2) {
        break;
      }
    }
  }
  // The pipeline on as many threads as asked for, however short their cells, beside the one-thread engine:
  // the crossover.
  // Beside them, where the table has no row of its own, the one-thread engine and the command line's
  // default (every available processor, one thread below kMinParallelCount): the default must never be
  // slower than one thread.
  const std::string defaultName = "Parallel" + std::to_string(AvailableProcessors());
  for (const std::int32_t count : kCrossoverCounts) {
    if (std::find(std::begin(kCounts), std::end(kCounts), count) == std::end(kCounts)) {
      benchmark::RegisterBenchmark("ComputeEDigits", ComputeDigits, "ComputeEDigits",
                                   Compute(&ComputeEDigits))
          ->Arg(count)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(defaultName.c_str(), ComputeDigits, defaultName,
                                   [](std::int32_t c, RemainderArray& array, const ProgressReceiver& p) {
                                     return ComputeEDigitsParallel(c, array, AvailableProcessors(), p);
                                   })
          ->Arg(count)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    for (const int threads : {2, 4, 8}) {
      const std::string name = "Pipeline" + std::to_string(threads);
      benchmark::RegisterBenchmark(
          name.c_str(), ComputeDigits, name,
          [threads](std::int32_t c, RemainderArray& array, const ProgressReceiver& p) {
            return ComputeEDigitsPipelined(FastestDigitKernel(), c, array, threads, 1, p);
          })
          ->Arg(count)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

// The rates at the large counts beside the reference's and beside the same path's at kFlatRateBase;
// returns false when a kernel's first digits differ from the reference's.
bool PrintRateSummary() {
  bool any = false;
  bool same = true;
  RemainderArray array;
  const std::string expected = ComputeEDigitsReference(kRateDigits, array, [](std::int32_t) {});
  std::vector<std::pair<std::string, std::string>> paths = {
      {"Rate/ComputeEDigits", std::string("ComputeEDigits (") + FastestDigitKernel().name + ")"}};
  for (const DigitKernel& kernel : DigitKernels()) {
    paths.emplace_back(std::string("Rate/Kernel") + kernel.name, kernel.name);
  }
  for (const std::int32_t count : kRateCounts) {
    const auto reference = g_results.find({"Rate/Reference", count});
    const bool referenceHere = reference != g_results.end() && !reference->second.seconds.empty();
    const double steps = static_cast<double>(CountSeriesTerms(count));
    const double referenceRate =
        referenceHere ? kReferenceRateDigits * steps / Median(reference->second.seconds) : 0;
    if (referenceHere) {
      const bool agrees = reference->second.text.compare(0, std::string::npos, expected, 0,
                                                         reference->second.text.size()) == 0;
      same = same && agrees;
    }
    for (const auto& [row, label] : paths) {
      const auto found = g_results.find({row, count});
      if (found == g_results.end() || found->second.seconds.empty()) {
        continue;
      }
      if (!any) {
        std::printf("\n%-26s %9s %6s %14s %14s %10s %10s  %s\n", "rate only", "digits", "timed",
                    "div steps/s", "reference", "speed-up", "vs 100000", "digits");
        any = true;
      }
      const double rate = kRateDigits * steps / Median(found->second.seconds);
      char speedUp[32] = "-";
      if (referenceRate > 0) {
        std::snprintf(speedUp, sizeof speedUp, "%.2fx", rate / referenceRate);
      }
      char flat[32] = "-";
      const auto base = g_results.find({row, kFlatRateBase});
      if (base != g_results.end() && !base->second.seconds.empty()) {
        const double baseRate =
            kRateDigits * static_cast<double>(CountSeriesTerms(kFlatRateBase)) / Median(base->second.seconds);
        std::snprintf(flat, sizeof flat, "%.2f", rate / baseRate);
      }
      const bool agrees = found->second.text == expected;
      same = same && agrees;
      std::printf("%-26s %9d %6d %14.4g %14.4g %10s %10s  %s\n", label.c_str(), count, kRateDigits, rate,
                  referenceRate, speedUp, flat,
                  agrees ? ("e's first " + std::to_string(kRateDigits)).c_str() : "DIFFER");
    }
  }
  if (any) {
    std::printf(
        "timed: the first digit steps of the count's full array; vs 100000: the path's rate over its "
        "rate at 100000 digits, measured the same way in this run\n");
  }
  return same;
}

// Prints the side-by-side summary; returns false when a path computed other digits than the reference (or,
// where the reference did not run, than ComputeEDigits).
bool PrintSummary(const std::vector<Path>& paths) {
  std::printf("\nprocessor: %s; kernel for ComputeEDigits: %s; %d processors available\n",
              ProcessorModel().c_str(), FastestDigitKernel().name, AvailableProcessors());
  for (const DigitKernel& kernel : DigitKernels()) {
    if (!kernel.runs()) {
      std::printf("kernel %s does not run here: no %s\n", kernel.name, kernel.missing());
    }
  }
  std::printf("%-16s %8s %12s %14s %10s  %s\n", "path", "digits", "seconds", "div steps/s", "speed-up",
              "text");
  std::vector<std::string> names;
  for (const Path& path : paths) {
    names.push_back(path.name);
  }
  for (const int threads : {2, 4, 8}) {
    names.push_back("Pipeline" + std::to_string(threads));
  }
  bool same = true;
  double referenceRate = 0;  // the reference's rate at the largest count so far
  std::vector<std::int32_t> counts(std::begin(kCounts), std::end(kCounts));
  counts.insert(counts.end(), std::begin(kCrossoverCounts), std::end(kCrossoverCounts));
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  for (const std::int32_t count : counts) {
    const auto reference = g_results.find({"Reference", count});
    const bool referenceHere = reference != g_results.end() && !reference->second.seconds.empty();
    if (referenceHere) {
      referenceRate = StepsOf(count) / Median(reference->second.seconds);
    }
    const auto anchor = referenceHere ? reference : g_results.find({"ComputeEDigits", count});
    for (const std::string& name : names) {
      const auto found = g_results.find({name, count});
      if (found == g_results.end() || found->second.seconds.empty()) {
        continue;
      }
      const double seconds = Median(found->second.seconds);
      const double rate = StepsOf(count) / seconds;
      std::string verdict = "?";
      if (anchor != g_results.end() && !anchor->second.text.empty()) {
        const bool agrees = found->second.text == anchor->second.text;
        same = same && agrees;
        verdict = agrees ? (referenceHere ? "same" : "same as ComputeEDigits") : "DIFFERS";
      }
      char speedUp[32] = "-";
      if (referenceRate > 0) {
        std::snprintf(speedUp, sizeof speedUp, "%.2fx%s", rate / referenceRate, referenceHere ? " " : "*");
      }
      std::printf("%-16s %8d %12.6f %14.4g %10s  %s\n", name.c_str(), count, seconds, rate, speedUp,
                  verdict.c_str());
    }
  }
  std::printf(
      "seconds: the median of every iteration of every repetition; * compares with the reference's "
      "rate at the largest count it ran\n");
  return PrintRateSummary() && same;
}

}  // namespace
}  // namespace vellomar

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  const std::vector<vellomar::Path> paths = vellomar::AllPaths();
  vellomar::RegisterAll(paths);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A path that computes other digits than the reference is no faster path.
  return vellomar::PrintSummary(paths) ? 0 : 2;
}
