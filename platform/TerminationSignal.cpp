#include "platform/TerminationSignal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "platform/Application.h"

namespace vellomar {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The signal handler may only do async-signal-safe work: it writes one byte into a pipe, and the message
// loop reads it (the self-pipe trick); or it hands the signal back to its default action.
int signalPipe[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> previousActions{};
std::array<bool, kSignals.size()> handled{};
// Click handlers running; read in the handler, which may run on any of the process's threads.
std::atomic<int> runningHandlers{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnTerminationSignal(int signalNumber) {
  if (runningHandlers.load(std::memory_order_relaxed) > 0) {
    // Blocked while this handler runs, the signal is delivered with its default action on return.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, nullptr);
    raise(signalNumber);
    return;
  }
  const int savedErrno = errno;
  const char byte = 't';
  // A full pipe already holds a request; nothing is lost by dropping this byte.
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

TerminationSignalWatcher::TerminationSignalWatcher(TApplication& application) {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without the pipe the signals keep their default action and end the process at once.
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
  for (const int signalNumber : kSignals) {
    sigaddset(&action.sa_mask, signalNumber);
  }
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], nullptr, &previousActions[i]);
    handled[i] = previousActions[i].sa_handler != SIG_IGN;
    if (handled[i]) {
      sigaction(kSignals[i], &action, nullptr);
    }
  }
}

TerminationSignalWatcher::~TerminationSignalWatcher() {
  if (notifier_ == nullptr) {
    return;
  }
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (handled[i]) {
      sigaction(kSignals[i], &previousActions[i], nullptr);
    }
  }
  notifier_.reset();
  close(signalPipe[0]);
  close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

EndAtOnceOnTermination::EndAtOnceOnTermination() {
  runningHandlers.fetch_add(1, std::memory_order_relaxed);
}

EndAtOnceOnTermination::~EndAtOnceOnTermination() {
  runningHandlers.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace vellomar
