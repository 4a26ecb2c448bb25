#include "cli/ProgressLine.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "cli/ProgressBar.h"
#include "cli/SignalReport.h"
#include "cli/WriteAll.h"

namespace vellomar {

namespace {

// Every signal whose default action ends the process and that a handler may catch: a caller's kill -USR1
// must not leave the cursor hidden any more than Ctrl+C.
constexpr int kTerminatingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                       SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR};

// Shared with the signal handlers, which may run on any thread: the descriptor of a bar that is on screen
// (-1 when none is), whether the width changed since the last bar, and whether a stop (Ctrl+Z) showed the
// cursor in the meantime. Lock-free atomics are safe in a handler.
std::atomic<int> g_shownOnFd{-1};
std::atomic<int> g_resized{0};
std::atomic<int> g_cursorShownByStop{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Who is writing to the line. A handler may run on one thread while the ticker's thread draws a bar; it
// waits for that write to end and draws are refused while it holds the line, so that no bar lands after the
// bytes that give the terminal back. A write that the handler interrupted on its own thread has ended as far
// as it ever will (t_writing tells the handler so); a write that does not end (a terminal stopped by Ctrl+S)
// is waited for no longer than kHandlerWaitMs, so that the signal still ends the run.
enum LineOwner : int { kFree, kWriting, kHandler };
std::atomic<int> g_owner{kFree};
thread_local volatile std::sig_atomic_t t_writing = 0;
constexpr int kHandlerWaitMs = 200;

struct sigaction g_savedTerminating[std::size(kTerminatingSignals)];
bool g_installedTerminating[std::size(kTerminatingSignals)] = {};
struct sigaction g_savedResize;
struct sigaction g_savedContinue;
struct sigaction g_savedStop;
struct sigaction g_ownStop;
bool g_installedStop = false;

// The bytes that leave the terminal as it was: the line erased, the cursor shown.
constexpr char kRestoreBytes[] = "\r\x1b[K\x1b[?25h";

// Takes the line for a handler, which keeps it until it gives it back or the process ends; false where a
// handler that this one interrupted (a SIGCONT inside the stop's) holds it already. Safe in a handler
// (poll() is the wait).
bool TakeLineInHandler() {
  for (int waited = 0;; ++waited) {
    int owner = kFree;
    if (g_owner.compare_exchange_strong(owner, kHandler)) {
      return true;
    }
    if (owner == kHandler) {
      return false;
    }
    if (t_writing != 0 || waited >= kHandlerWaitMs) {
      g_owner = kHandler;
      return true;
    }
    ::poll(nullptr, 0, 1);
  }
}

// A draw's turn at the line, refused while a handler holds it.
class WriteTurn {
 public:
  // Marked on this thread first, so that a handler that interrupts the taking does not wait for itself.
  WriteTurn() {
    t_writing = 1;
    int owner = kFree;
    held_ = g_owner.compare_exchange_strong(owner, kWriting);
    if (!held_) {
      t_writing = 0;
    }
  }
  ~WriteTurn() {
    if (held_) {
      // Left as it is where a handler has taken the line meanwhile.
      int owner = kWriting;
      g_owner.compare_exchange_strong(owner, kFree);
      t_writing = 0;
    }
  }
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;

  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

// Writes the bytes with SIGTTOU blocked, so that a terminal with tostop set lets a background job show the
// cursor rather than stopping it. Safe in a handler.
void WriteFromBackground(int fd, const char* bytes, std::size_t size) {
  sigset_t ttou;
  sigset_t before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &before);
  [[maybe_unused]] const ssize_t ignored = ::write(fd, bytes, size);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Erases a bar that is on screen and shows the cursor. Only write() here, which is safe in a handler.
// In the background (a stop by SIGSTOP, then SIGCONT) the line is the shell's: the cursor alone then.
void RestoreFromHandler() {
  const int fd = g_shownOnFd;
  if (fd < 0) {
    return;
  }
  if (InTerminalForeground(fd)) {
    [[maybe_unused]] const ssize_t ignored = ::write(fd, kRestoreBytes, sizeof kRestoreBytes - 1);
  } else {
    WriteFromBackground(fd, kShowCursor.data(), kShowCursor.size());
  }
}

void OnTerminatingSignal(int signal) {
  const int savedErrno = errno;
  // Kept to the end: what follows ends the process.
  TakeLineInHandler();
  RestoreFromHandler();
  // Then whatever was set before this bar (the default: the process ends by this signal, as the caller of
  // vellomar-cli expects). The signal is blocked while this handler runs, so it arrives after the return.
  for (std::size_t i = 0; i < std::size(kTerminatingSignals); ++i) {
    if (kTerminatingSignals[i] == signal) {
      ::sigaction(signal, &g_savedTerminating[i], nullptr);
    }
  }
  ::raise(signal);
  errno = savedErrno;
}

// Ctrl+Z: the shell gets its cursor back while the run is stopped; the next bar hides it again.
void OnStop(int) {
  const int savedErrno = errno;
  const bool took = TakeLineInHandler();
  if (g_shownOnFd >= 0) {
    RestoreFromHandler();
    g_cursorShownByStop = 1;
    // Nothing is on screen while stopped; a Ctrl+C in the background must not erase the shell's line.
    g_shownOnFd = -1;
  }
  // Stop here, by the default action, until SIGCONT; then this handler is in place again.
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &g_ownStop, nullptr);
  if (took) {
    g_owner = kFree;
  }
  errno = savedErrno;
}

void OnResize(int) {
  g_resized = 1;
}

// Going on after a stop that no handler saw (kill -STOP): the shell took the terminal meanwhile and kept it
// where the job goes on in the background (kill -CONT), so the cursor is shown now; the line is the shell's
// and is left alone. In the foreground again (fg) the next bar simply draws.
void OnContinue(int) {
  const int savedErrno = errno;
  const int fd = g_shownOnFd;
  if (fd >= 0 && !InTerminalForeground(fd)) {
    const bool took = TakeLineInHandler();
    WriteFromBackground(fd, kShowCursor.data(), kShowCursor.size());
    g_cursorShownByStop = 1;
    g_shownOnFd = -1;
    if (took) {
      g_owner = kFree;
    }
  }
  errno = savedErrno;
}

}  // namespace

bool InTerminalForeground(int fd) {
  const pid_t foreground = ::tcgetpgrp(fd);
  return foreground < 0 || foreground == ::getpgrp();
}

int TerminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return 80;
  }
  return size.ws_col;
}

ProgressLine::ProgressLine(int fd, bool enabled) : fd_(fd), enabled_(enabled) {
  if (!enabled_) {
    return;
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = &OnTerminatingSignal;
  for (std::size_t i = 0; i < std::size(kTerminatingSignals); ++i) {
    struct sigaction before {};
    ::sigaction(kTerminatingSignals[i], nullptr, &before);
    // Only where the signal would end the process: one that the caller ignores (a job started in the
    // background) stays ignored, and a handler of someone else's (a profiler's SIGPROF) stays in place.
    // The run's own report of a signal (the JSON, the temporary files) ends the process, and follows.
    if ((before.sa_flags & SA_SIGINFO) == 0 &&
        (before.sa_handler == SIG_DFL || SignalReport::IsItsHandler(before.sa_handler))) {
      g_savedTerminating[i] = before;
      g_installedTerminating[i] = ::sigaction(kTerminatingSignals[i], &action, nullptr) == 0;
    }
  }
  action.sa_flags = SA_RESTART;
  struct sigaction stopBefore {};
  ::sigaction(SIGTSTP, nullptr, &stopBefore);
  if (stopBefore.sa_handler != SIG_IGN) {
    g_savedStop = stopBefore;
    g_ownStop = action;
    g_ownStop.sa_handler = &OnStop;
    g_installedStop = ::sigaction(SIGTSTP, &g_ownStop, nullptr) == 0;
  }
  action.sa_handler = &OnResize;
  ::sigaction(SIGWINCH, &action, &g_savedResize);
  action.sa_handler = &OnContinue;
  ::sigaction(SIGCONT, &action, &g_savedContinue);
  g_resized = 0;
  g_cursorShownByStop = 0;
  g_owner = kFree;
  installed_ = true;
  columns_ = TerminalColumns(fd_);
}

ProgressLine::~ProgressLine() {
  if (!installed_) {
    return;
  }
  Clear();
  ::sigaction(SIGWINCH, &g_savedResize, nullptr);
  ::sigaction(SIGCONT, &g_savedContinue, nullptr);
  if (g_installedStop) {
    ::sigaction(SIGTSTP, &g_savedStop, nullptr);
    g_installedStop = false;
  }
  for (std::size_t i = 0; i < std::size(kTerminatingSignals); ++i) {
    if (g_installedTerminating[i]) {
      ::sigaction(kTerminatingSignals[i], &g_savedTerminating[i], nullptr);
      g_installedTerminating[i] = false;
    }
  }
}

void ProgressLine::Show(const ProgressFigures& figures) {
  if (!enabled_ || !InTerminalForeground(fd_)) {
    return;
  }
  // A handler that holds the line has just given the terminal back, or is about to.
  const WriteTurn turn;
  if (!turn.Held()) {
    return;
  }
  if (g_resized != 0) {
    g_resized = 0;
    columns_ = TerminalColumns(fd_);
  }
  const bool hide = !shown_ || g_cursorShownByStop != 0;
  g_cursorShownByStop = 0;
  std::string bytes = hide ? std::string(kHideCursor) : "";
  bytes += ProgressLineUpdate(BuildProgressBarText(figures, columns_));
  // Marked before the write, so that a signal during it still gives the cursor back.
  shown_ = true;
  g_shownOnFd = fd_;
  Write(bytes.data(), bytes.size());
}

void ProgressLine::Clear() {
  const WriteTurn turn;
  if (!shown_ || !turn.Held()) {
    return;
  }
  if (!InTerminalForeground(fd_)) {
    // In the background after a stop: the line is the shell's now, but the cursor is shown again unless
    // the stop did that already.
    if (g_shownOnFd.exchange(-1) >= 0) {
      WriteFromBackground(fd_, kShowCursor.data(), kShowCursor.size());
    }
    shown_ = false;
    return;
  }
  std::string bytes(kProgressLineClear);
  bytes += kShowCursor;
  // Unmarked only after the write, so that a signal during it still gives the cursor back.
  Write(bytes.data(), bytes.size());
  g_shownOnFd = -1;
  shown_ = false;
}

void ProgressLine::Write(const char* bytes, std::size_t size) {
  if (enabled_ && WriteAll(fd_, {std::string_view(bytes, size)}) != 0) {
    enabled_ = false;
    failed_ = true;
    shown_ = false;
    g_shownOnFd = -1;
  }
}

}  // namespace vellomar
