#pragma once

#include <memory>

class QSocketNotifier;

namespace vellomar {

class TApplication;

// SIGTERM, the request to end that a desktop session, a service manager or kill(1) sends, handled like a
// close of the main window: the application posts its quit request, a running calculation finishes, and
// the program ends with exit code 0. While the watcher lives, SIGTERM no longer kills the process at once;
// destroying it restores the previous action.
class TerminationSignalWatcher {
 public:
  explicit TerminationSignalWatcher(TApplication& application);
  ~TerminationSignalWatcher();
  TerminationSignalWatcher(const TerminationSignalWatcher&) = delete;
  TerminationSignalWatcher& operator=(const TerminationSignalWatcher&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vellomar
