#include "cli/ProgressTicker.h"

#include <pthread.h>

#include <csignal>
#include <system_error>

namespace vellomar {

ProgressTicker::ProgressTicker(ProgressLine& line, std::int32_t total)
    : line_(line), total_(total), start_(Clock::now()) {
  if (!line_.Enabled() || total_ <= 0) {
    return;
  }
  // The thread takes no signals: the handlers of the line then run on the threads of the run, as they
  // did before there was this one.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    thread_ = std::thread([this] { Tick(); });
  } catch (const std::system_error&) {
    // No thread to be had (a process limit): the progress points still draw.
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ProgressTicker::~ProgressTicker() {
  Stop();
}

void ProgressTicker::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void ProgressTicker::Point(std::int32_t done) {
  const Clock::time_point now = Clock::now();
  const std::lock_guard<std::mutex> lock(mutex_);
  done_ = done;
  pointSeconds_ = SecondsSinceStart(now);
  DrawLocked(now);
}

long double ProgressTicker::SecondsSinceStart(Clock::time_point now) const {
  return std::chrono::duration<long double>(now - start_).count();
}

void ProgressTicker::DrawLocked(Clock::time_point now) {
  if (line_.Enabled()) {
    line_.Show(ProgressFiguresAt(done_, total_, pointSeconds_, SecondsSinceStart(now)));
  }
}

void ProgressTicker::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (Clock::time_point next = start_ + std::chrono::seconds(1);; next += std::chrono::seconds(1)) {
    if (wake_.wait_until(lock, next, [this] { return stopping_; })) {
      return;
    }
    const Clock::time_point now = Clock::now();
    // After a stop (Ctrl+Z) the missed seconds are skipped, not drawn one after the other.
    while (next + std::chrono::seconds(1) <= now) {
      next += std::chrono::seconds(1);
    }
    DrawLocked(now);
  }
}

}  // namespace vellomar
