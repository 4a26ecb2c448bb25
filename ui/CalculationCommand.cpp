#include "ui/CalculationCommand.h"

#include <utility>

#include "runtime/Exceptions.h"
#include "timing/TimeText.h"
#include "ui/DigitCount.h"

namespace vellomar {

namespace {

// Gives the array's memory back: clear() alone would keep the capacity.
void EmptyRemainders(RemainderArray& remainders) noexcept {
  RemainderArray().swap(remainders);
}

// Empties the array on every way out of the run, an exception included.
class RemaindersReleaser {
 public:
  explicit RemaindersReleaser(RemainderArray& remainders) : remainders_(remainders) {}
  RemaindersReleaser(const RemaindersReleaser&) = delete;
  RemaindersReleaser& operator=(const RemaindersReleaser&) = delete;
  ~RemaindersReleaser() { EmptyRemainders(remainders_); }

 private:
  RemainderArray& remainders_;
};

}  // namespace

std::string BuildProgressText(std::int32_t k) {
  return std::to_string(k) + " Ziffern";
}

void RunCalculation(WindowOperations& window, TickCounter& counter) {
  RemainderArray remainders;
  RunCalculation(window, counter, remainders);
}

void RunCalculation(WindowOperations& window, TickCounter& counter, RemainderArray& remainders) {
  const RemaindersReleaser releaser(remainders);

  const std::string countText = window.ReadEdit1Text();
  // Raises before anything on the screen has changed.
  const std::int32_t count = ParseDigitCount(countText);
  window.EmptyMemo1();
  window.SetLabel3Caption(std::string());
  // Lets the emptied controls repaint; outside both measured intervals.
  window.ProcessMessages();

  const std::int64_t tickFrequency = counter.QueryPerformanceFrequency();
  const std::int64_t startTicks = counter.QueryPerformanceCounter();
  const std::string result = ComputeEDigitsKeptAlive(
      count, remainders,
      [&window, count](std::int32_t k) {
        window.SetLabel3Caption(BuildProgressText(k));
        window.SetLabel3Progress(k, count);
        window.ProcessMessages();
      },
      [&window] { window.KeepAlive(); });
  const std::int64_t computeEndTicks = counter.QueryPerformanceCounter();
  window.SetMemo1Text(result);
  const std::int64_t displayEndTicks = counter.QueryPerformanceCounter();

  const long double computeSeconds = ElapsedSeconds(startTicks, computeEndTicks, tickFrequency);
  const long double displaySeconds = ElapsedSeconds(computeEndTicks, displayEndTicks, tickFrequency);
  window.SetLabel2Caption(BuildTimeText(computeSeconds, displaySeconds));
  // The releaser empties the array as the last step.
}

}  // namespace vellomar
