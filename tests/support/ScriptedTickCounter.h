#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "timing/TickCounter.h"

namespace vellomar::testing {

// A tick counter for tests: a fixed frequency (0 for a machine without a counter) and readings that are
// either a scripted list, handed out in order, or a series 0, step, 2*step, ... without end. Asking for more
// readings than a list holds is a fault of the test and throws.
class ScriptedTickCounter final : public TickCounter {
 public:
  ScriptedTickCounter(std::int64_t frequency, std::vector<std::int64_t> readings)
      : frequency_(frequency), readings_(std::move(readings)) {}

  static ScriptedTickCounter Stepping(std::int64_t frequency, std::int64_t step) {
    ScriptedTickCounter counter(frequency, {});
    counter.step_ = step;
    return counter;
  }

  // Also writes each query into log, as "frequency <ticks per second>" and "counter <reading>", so that a log
  // shared with other fakes shows where every reading falls among their operations.
  void LogInto(std::vector<std::string>& log) { log_ = &log; }

  std::int64_t QueryPerformanceFrequency() override {
    queries_ += 'F';
    Log("frequency " + std::to_string(frequency_));
    return frequency_;
  }

  std::int64_t QueryPerformanceCounter() override {
    std::int64_t reading = 0;
    if (step_) {
      reading = static_cast<std::int64_t>(next_) * *step_;
    } else if (next_ < readings_.size()) {
      reading = readings_[next_];
    } else {
      throw std::logic_error("ScriptedTickCounter: reading " + std::to_string(next_ + 1) +
                             " asked for, only " + std::to_string(readings_.size()) + " scripted");
    }
    ++next_;
    queries_ += 'C';
    Log("counter " + std::to_string(reading));
    return reading;
  }

  // Every query so far in order, "F" for the frequency and "C" for a reading: "FCCC" for one calculation.
  const std::string& Queries() const { return queries_; }
  std::size_t ReadingsTaken() const { return next_; }

 private:
  void Log(std::string entry) {
    if (log_ != nullptr) {
      log_->push_back(std::move(entry));
    }
  }

  std::int64_t frequency_;
  std::vector<std::int64_t> readings_;
  std::optional<std::int64_t> step_;
  std::size_t next_ = 0;
  std::string queries_;
  std::vector<std::string>* log_ = nullptr;
};

}  // namespace vellomar::testing
