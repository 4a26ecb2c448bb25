#pragma once

// vellomar-cli started as a real process, its streams on pipes, files, a terminal or nothing, for the
// process tests.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vellomar::process {

// Where a stream of the started vellomar-cli goes.
enum class Sink { kPipe, kDevFull, kClosedPipe, kFile, kTerminal, kClosed };

struct Outcome {
  // The exit status, or -signal when the process was killed by a signal.
  int status = -1;
  std::string out;
  std::string err;
};

// What else a process test does while the child runs.
struct Watch {
  // The width of a terminal on standard error; 0 leaves it unset (0 x 0, which a program takes as 80).
  unsigned short columns = 0;
  // Stop reading standard output once this many bytes have come (0: read to the end).
  std::size_t closeOutAfter = 0;
  // Called whenever standard error has brought more, with the child, the terminal's master side (or -1)
  // and all of standard error so far.
  std::function<void(pid_t child, int terminal, const std::string& err)> onErr;
  // The child in a process group of its own, which a stop signal can stop: a group whose members all have
  // their parents inside it, as when this test runs as a group leader, is orphaned and never stops.
  bool ownProcessGroup = false;
  // The child starts with SIGPIPE ignored, as under a caller that ignores it.
  bool sigpipeIgnored = false;
  // Set in the child's environment ("TERM=dumb"), replacing what this process has.
  std::vector<std::string> environment;
  // Started in front of the program, which is then "$0" ("/bin/sh", "-c", "ulimit -v 1000; exec \"$0\"...").
  std::vector<std::string> launcher;
  // Standard input closed at the start.
  bool stdinClosed = false;
};

// Runs the built vellomar-cli with args and waits for its end, both streams read at once so that a child
// writing much to one is never stuck behind the other.
Outcome RunCliProcess(const std::vector<std::string>& args, Sink out = Sink::kPipe, Sink err = Sink::kPipe,
                      const Watch& watch = {});

// The time text as the last and only line; the separator follows the locale.
bool IsTimeLine(const std::string& text);

}  // namespace vellomar::process
