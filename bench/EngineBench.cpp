#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/EDigits.h"

namespace vellomar {
namespace {

template <std::string (*Compute)(std::int32_t, RemainderArray&, const ProgressReceiver&)>
void ComputeDigits(benchmark::State& state) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  const std::int64_t steps = static_cast<std::int64_t>(count) * CountSeriesTerms(count);
  const ProgressReceiver progress = [](std::int32_t) {};
  for (auto _ : state) {
    RemainderArray array;
    std::string text = Compute(count, array, progress);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.counters["div_steps/s"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["digits"] = static_cast<double>(count);
}

BENCHMARK(ComputeDigits<ComputeEDigitsReference>)
    ->Name("Reference")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ComputeDigits<ComputeEDigits>)
    ->Name("ComputeEDigits")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vellomar

BENCHMARK_MAIN();
