#pragma once

#include <memory>

class QSocketNotifier;

namespace vellomar {

class TApplication;

// SIGTERM, SIGINT and SIGHUP, the requests to end that a desktop session, a service manager, kill(1), the
// terminal's Ctrl+C or its hang-up send. While the window is idle one is handled like a close of the main
// window: the application posts its quit request and the program ends with exit code 0. While a click's
// handler runs (a calculation, or the error box it ended in) the program keeps nothing that could be
// lost, and a calculation takes messages only every 2000 digits, seconds apart at large counts: the
// signal then ends the process at once by its own default action, so the status is the signal's
// (143 for SIGTERM to a shell). Where the idle program has not ended 0.7 s after the signal (its main
// thread stuck where it never comes back to the loop), a watchdog ends it the same way. A signal ignored at
// start-up (nohup) stays ignored. While the watcher lives the signals no longer kill the idle process;
// destroying it restores the previous actions.
class TerminationSignalWatcher {
 public:
  explicit TerminationSignalWatcher(TApplication& application);
  ~TerminationSignalWatcher();
  TerminationSignalWatcher(const TerminationSignalWatcher&) = delete;
  TerminationSignalWatcher& operator=(const TerminationSignalWatcher&) = delete;

  // The loop has ended after a signal: the clean end has come, and the shut-down after it has a few
  // seconds of its own before the watchdog ends the process.
  static void LoopEnded();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

// Held while a click's handler runs: a termination signal that comes meanwhile ends the process at once.
class EndAtOnceOnTermination {
 public:
  EndAtOnceOnTermination();
  ~EndAtOnceOnTermination();
  EndAtOnceOnTermination(const EndAtOnceOnTermination&) = delete;
  EndAtOnceOnTermination& operator=(const EndAtOnceOnTermination&) = delete;
};

}  // namespace vellomar
