#include "cli/ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "cli/ProgressBar.h"
#include "cli/WriteAll.h"

namespace vellomar {

namespace {

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Shared with the signal handlers: the descriptor of a bar that is on screen (-1 when none is), and
// whether the width changed since the last bar.
volatile std::sig_atomic_t g_shownOnFd = -1;
volatile std::sig_atomic_t g_resized = 0;

struct sigaction g_savedTerminating[std::size(kTerminatingSignals)];
bool g_installedTerminating[std::size(kTerminatingSignals)] = {};
struct sigaction g_savedResize;

// The bytes that leave the terminal as it was: the line erased, the cursor shown.
constexpr char kRestoreBytes[] = "\r\x1b[K\x1b[?25h";

void OnTerminatingSignal(int signal) {
  const int fd = g_shownOnFd;
  if (fd >= 0) {
    // One write of a few bytes; nothing else here is safe in a handler, and nothing else is needed.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, kRestoreBytes, sizeof kRestoreBytes - 1);
  }
  // Then whatever was set before this bar (the default: the process ends by this signal, as the caller of
  // vellomar-cli expects). The signal is blocked while this handler runs, so it arrives after the return.
  for (std::size_t i = 0; i < std::size(kTerminatingSignals); ++i) {
    if (kTerminatingSignals[i] == signal) {
      ::sigaction(signal, &g_savedTerminating[i], nullptr);
    }
  }
  ::raise(signal);
}

void OnResize(int) {
  g_resized = 1;
}

}  // namespace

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
    // A signal that the caller ignores (a job started in the background) stays ignored.
    if (before.sa_handler != SIG_IGN) {
      g_savedTerminating[i] = before;
      g_installedTerminating[i] = ::sigaction(kTerminatingSignals[i], &action, nullptr) == 0;
    }
  }
  action.sa_handler = &OnResize;
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &g_savedResize);
  g_resized = 0;
  installed_ = true;
  columns_ = TerminalColumns(fd_);
}

ProgressLine::~ProgressLine() {
  if (!installed_) {
    return;
  }
  Clear();
  ::sigaction(SIGWINCH, &g_savedResize, nullptr);
  for (std::size_t i = 0; i < std::size(kTerminatingSignals); ++i) {
    if (g_installedTerminating[i]) {
      ::sigaction(kTerminatingSignals[i], &g_savedTerminating[i], nullptr);
      g_installedTerminating[i] = false;
    }
  }
}

void ProgressLine::Show(std::int32_t done, std::int32_t total, long double elapsedSeconds) {
  if (!enabled_) {
    return;
  }
  if (g_resized != 0) {
    g_resized = 0;
    columns_ = TerminalColumns(fd_);
  }
  std::string bytes = shown_ ? "" : std::string(kHideCursor);
  bytes += ProgressLineUpdate(BuildProgressBarText(done, total, elapsedSeconds, columns_));
  // Marked before the write, so that a signal during it still gives the cursor back.
  shown_ = true;
  g_shownOnFd = fd_;
  Write(bytes.data(), bytes.size());
}

void ProgressLine::Clear() {
  if (!shown_) {
    return;
  }
  g_shownOnFd = -1;
  shown_ = false;
  std::string bytes(kProgressLineClear);
  bytes += kShowCursor;
  Write(bytes.data(), bytes.size());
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
