#include "cli/ProgressLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "cli/ProgressBar.h"

namespace vellomar {
namespace {

// A pseudo-terminal whose other side a forked child draws on.
struct Terminal {
  int master = -1;
  int slave = -1;
};

Terminal OpenTerminal() {
  Terminal terminal;
  terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.master < 0 || ::grantpt(terminal.master) != 0 || ::unlockpt(terminal.master) != 0) {
    return terminal;
  }
  terminal.slave = ::open(::ptsname(terminal.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (terminal.slave >= 0 && ::tcgetattr(terminal.slave, &mode) == 0) {
    ::cfmakeraw(&mode);
    ::tcsetattr(terminal.slave, TCSANOW, &mode);
  }
  return terminal;
}

// All that the child writes, read until it has gone.
std::string ReadToTheEnd(int master) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

// The run's thread takes SIGINT while the ticker's thread draws bars without a pause: the last bytes on
// the terminal must be those that erase the bar and show the cursor, never a bar drawn after them.
TEST(ProgressLine, ASignalWhileAnotherThreadDrawsLeavesTheTerminalAsItWas) {
  const std::string restore = "\r\x1b[K\x1b[?25h";
  for (int trial = 0; trial < 20; ++trial) {
    const Terminal terminal = OpenTerminal();
    ASSERT_GE(terminal.slave, 0) << "no pseudo-terminal";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ProgressLine line(terminal.slave, true);
      std::atomic<int> drawn{0};
      // The drawing thread takes no signals, as the ticker's does not.
      sigset_t all;
      sigset_t before;
      sigfillset(&all);
      ::pthread_sigmask(SIG_BLOCK, &all, &before);
      std::thread drawer([&] {
        for (int done = 0;; done = (done + 1) % 1000) {
          line.Show(ProgressFiguresAt(done, 1000, 1, 2));
          ++drawn;
        }
      });
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      while (drawn < 20) {
        std::this_thread::yield();
      }
      ::raise(SIGINT);
      ::_exit(3);
    }
    ::close(terminal.slave);
    const std::string text = ReadToTheEnd(terminal.master);
    ::close(terminal.master);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
        << "trial " << trial << ", status " << status;
    ASSERT_NE(text.find(kHideCursor), std::string::npos) << "trial " << trial << ": no bar";
    ASSERT_GE(text.size(), restore.size());
    EXPECT_EQ(text.substr(text.size() - restore.size()), restore)
        << "trial " << trial << ", the last bytes: "
        << ::testing::PrintToString(text.substr(text.size() - std::min<std::size_t>(text.size(), 60)));
  }
}

}  // namespace
}  // namespace vellomar
