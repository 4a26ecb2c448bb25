#pragma once

#include <string>

namespace vellomar {

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT (those the caller does not ignore) first remove the
// run's temporary files and write the run's JSON, then end the process by the signal's own default action,
// as it would have ended without them. Install it before the progress bar, whose handlers then run first
// and pass the signal on to these. One at a time: the handlers are process-wide.
class SignalReport {
 public:
  // Whether handler is the one these handlers are, which ends the process by the signal as the default
  // action would: a handler of the progress bar may go before it.
  static bool IsItsHandler(void (*handler)(int));

  // jsonFor(signal) is the JSON text for a run that signal ends, made now (a handler cannot allocate);
  // jsonFd -1 for no JSON. With a temporary JSON file and its target, the handler renames one to the other.
  SignalReport(int jsonFd, const std::string& jsonTemporary, const std::string& jsonTarget,
               std::string (*jsonFor)(int signal, const void* context), const void* context);
  ~SignalReport();
  SignalReport(const SignalReport&) = delete;
  SignalReport& operator=(const SignalReport&) = delete;
};

}  // namespace vellomar
