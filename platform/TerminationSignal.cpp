#include "platform/TerminationSignal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <time.h>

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

// How long the idle program has to close after a signal before the watchdog ends it: a clean end takes a
// few tens of milliseconds, but the main thread may be stuck where it never returns to its loop (inside
// Qt, waiting for a thread Qt could not start, or in a screen reader's query).
constexpr long kCleanEndNanoseconds = 700'000'000;
// Once the loop has ended the program is on its way out; its shut-down (and, in a sanitized build, the
// leak check at exit) gets this much more before the watchdog ends it.
constexpr long kShutdownSeconds = 3;
timer_t watchdog{};
bool watchdogMade = false;
// The first signal that asked for a clean end; the watchdog ends the process by it.
volatile sig_atomic_t pendingSignal = 0;

// Ends the process by the signal's default action, so that its status is the signal's.
void EndBySignal(int signalNumber) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signalNumber, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  // Blocked while a handler runs; delivered at once when unblocked.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
}

void OnWatchdog(int) {
  if (pendingSignal != 0) {
    EndBySignal(pendingSignal);
  }
}

void OnTerminationSignal(int signalNumber) {
  if (runningHandlers.load(std::memory_order_relaxed) > 0) {
    EndBySignal(signalNumber);
    return;
  }
  const int savedErrno = errno;
  if (pendingSignal == 0) {
    pendingSignal = signalNumber;
    if (watchdogMade) {
      itimerspec once{};
      once.it_value.tv_nsec = kCleanEndNanoseconds;
      timer_settime(watchdog, 0, &once, nullptr);
    } else {
      alarm(1);
    }
  }
  const char byte = 't';
  // A full pipe already holds a request; nothing is lost by dropping this byte.
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

// The watchdog's signal stays handled until the process ends: a clean end that began may still be on its
// way when the watcher is gone.
void MakeWatchdog() {
  static const bool made = [] {
    struct sigaction action {};
    action.sa_handler = &OnWatchdog;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    watchdogMade = timer_create(CLOCK_MONOTONIC, &event, &watchdog) == 0;
    return true;
  }();
  static_cast<void>(made);
}

}  // namespace

TerminationSignalWatcher::TerminationSignalWatcher(TApplication& application) {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without the pipe the signals keep their default action and end the process at once.
    return;
  }
  MakeWatchdog();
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

void TerminationSignalWatcher::LoopEnded() {
  if (pendingSignal == 0) {
    return;
  }
  if (watchdogMade) {
    itimerspec once{};
    once.it_value.tv_sec = kShutdownSeconds;
    timer_settime(watchdog, 0, &once, nullptr);
  } else {
    alarm(static_cast<unsigned>(kShutdownSeconds));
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
