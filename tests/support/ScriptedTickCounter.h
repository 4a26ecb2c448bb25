#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "timing/TickCounter.h"

namespace vellomar::testing {

// A tick counter for tests: a fixed frequency (0 for a machine without a counter) and a list of readings
// handed out in order. Asking for more readings than listed is a fault of the test and throws.
class ScriptedTickCounter final : public TickCounter {
 public:
  ScriptedTickCounter(std::int64_t frequency, std::vector<std::int64_t> readings)
      : frequency_(frequency), readings_(std::move(readings)) {}

  std::int64_t QueryPerformanceFrequency() override {
    queries_ += 'F';
    return frequency_;
  }

  std::int64_t QueryPerformanceCounter() override {
    if (next_ == readings_.size()) {
      throw std::logic_error("ScriptedTickCounter: reading " + std::to_string(next_ + 1) +
                             " asked for, only " + std::to_string(readings_.size()) + " scripted");
    }
    queries_ += 'C';
    return readings_[next_++];
  }

  // Every query so far in order, "F" for the frequency and "C" for a reading: "FCCC" for one calculation.
  const std::string& Queries() const { return queries_; }
  std::size_t ReadingsTaken() const { return next_; }

 private:
  std::int64_t frequency_;
  std::vector<std::int64_t> readings_;
  std::size_t next_ = 0;
  std::string queries_;
};

}  // namespace vellomar::testing
