#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "cli/ProgressLine.h"

namespace vellomar {

// Keeps a progress line moving while a run of total digits goes on: it draws at every progress point the
// engine reports, and from a thread of its own at every whole second of the run, so that the elapsed time
// ticks and the time left counts down even where the next progress point is minutes away. The thread
// sleeps between the seconds and lives no longer than Stop() or this object; when it cannot be started,
// the line moves at the progress points alone. The line is this object's until Stop().
class ProgressTicker {
 public:
  ProgressTicker(ProgressLine& line, std::int32_t total);
  ~ProgressTicker();
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

  // done digits are ready (a progress point); draws them at once.
  void Point(std::int32_t done);
  // Ends the thread; the line is free for its owner again.
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;

  long double SecondsSinceStart(Clock::time_point now) const;
  // Draws the figures at now; the caller holds mutex_.
  void DrawLocked(Clock::time_point now);
  void Tick();

  ProgressLine& line_;
  const std::int32_t total_;
  const Clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::int32_t done_ = 0;
  long double pointSeconds_ = 0;
  std::thread thread_;
};

}  // namespace vellomar
