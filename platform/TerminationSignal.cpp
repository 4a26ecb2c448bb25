#include "platform/TerminationSignal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Application.h"

namespace vellomar {

namespace {

// The signal handler may only do async-signal-safe work: it writes one byte into a pipe, and the message
// loop reads it (the self-pipe trick).
int signalPipe[2] = {-1, -1};
struct sigaction previousAction {};

void OnTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 't';
  // A full pipe already holds a request; nothing is lost by dropping this byte.
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

TerminationSignalWatcher::TerminationSignalWatcher(TApplication& application) {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without the pipe SIGTERM keeps its default action and ends the process at once.
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [&application] {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    application.Terminate();
  });
  struct sigaction action {};
  action.sa_handler = &OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &previousAction);
}

TerminationSignalWatcher::~TerminationSignalWatcher() {
  if (notifier_ == nullptr) {
    return;
  }
  sigaction(SIGTERM, &previousAction, nullptr);
  notifier_.reset();
  close(signalPipe[0]);
  close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

}  // namespace vellomar
