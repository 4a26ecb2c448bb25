// What vellomar-cli --verify adds to a run: the independent computation of e by GMP (binary splitting of
// the series) and the comparison, at 100000 and 1,000,000 digits, beside the engine run it checks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "cli/SeriesDigits.h"
#include "engine/EDigits.h"

namespace vellomar {
namespace {

// The engine's result once per count, for the comparison that --verify makes.
const std::string& EngineText(std::int32_t count) {
  static std::string texts[2];
  std::string& text = texts[count > 100000 ? 1 : 0];
  if (text.empty()) {
    RemainderArray array;
    text = ComputeEDigits(count, array, [](std::int32_t) {});
  }
  return text;
}

void Verify(benchmark::State& state) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  const std::string& result = EngineText(count);
  bool same = false;
  for (auto _ : state) {
    same = ComputeEDigitsBySeries(count) == result;
    benchmark::DoNotOptimize(same);
  }
  if (!same) {
    state.SkipWithError("the digits differ");
  }
}

void Engine(benchmark::State& state) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    RemainderArray array;
    benchmark::DoNotOptimize(ComputeEDigits(count, array, [](std::int32_t) {}).data());
  }
}

BENCHMARK(Verify)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// One pass at a million digits takes the better part of a minute.
BENCHMARK(Engine)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Engine)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellomar

BENCHMARK_MAIN();
