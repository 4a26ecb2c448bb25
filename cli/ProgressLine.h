#pragma once

#include <cstdint>

#include "cli/ProgressBar.h"

namespace vellomar {

// The progress bar on a terminal. It draws each bar at the terminal's width, read at the start and again
// after every SIGWINCH, hides the cursor while a bar is on screen and gives it back on every way out: when
// cleared, when destroyed (an exception leaving the run) and on every signal that ends the process by
// default and can be caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1 ...), whose default action then
// follows; a stop by SIGTSTP (Ctrl+Z) erases the bar and shows the cursor too, and the next bar after
// SIGCONT hides it again. After a stop that no handler sees (SIGSTOP), SIGCONT shows the cursor when the
// run goes on in the background, as it does after the shell has taken the terminal back. Signals that the
// caller ignores stay ignored. After a failed write it draws no more and remembers the failure, which the
// exit status then shows. It draws only while the process is in the terminal's foreground process group, so
// that a run sent to the background leaves the shell's line alone. One at a time: the signal handlers are
// process-wide. Not for two threads at once; but the handlers may run on another thread than the one that
// draws, and then wait for its bar to be written and let no bar follow what they write.
class ProgressLine {
 public:
  ProgressLine(int fd, bool enabled);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool Enabled() const { return enabled_; }
  bool Failed() const { return failed_; }

  void Show(const ProgressFigures& figures);
  // Erases the bar and shows the cursor; the line is free for other text.
  void Clear();

 private:
  void Write(const char* bytes, std::size_t size);

  int fd_;
  bool enabled_;
  bool failed_ = false;
  bool shown_ = false;
  // Whether the signal handlers are this object's to take down again.
  bool installed_ = false;
  int columns_ = 0;
};

// The width of the terminal on fd in columns; 80 when it cannot be read or is given as 0.
int TerminalColumns(int fd);

// Whether this process may draw on the terminal fd: it is in the terminal's foreground process group, or
// the terminal is not its controlling one (which has no job control to ask).
bool InTerminalForeground(int fd);

}  // namespace vellomar
