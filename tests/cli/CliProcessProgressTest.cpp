// The built vellomar-cli as a real process on a terminal: the progress bar, its signals and the stream.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/CliArguments.h"
#include "tests/cli/CliHarness.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using namespace process;
using testing::ExpectedEText;

TEST(CliProcessProgress, NoneWhenStandardErrorIsAFile) {
  const Outcome outcome = RunCliProcess({"10000"}, Sink::kPipe, Sink::kFile);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.out == ExpectedEText(10000) + "\n");
  EXPECT_TRUE(IsTimeLine(outcome.err)) << outcome.err;
}

// The bars a terminal got: each "\r" + bar + erase to the line end + "\r" before the time text, and the
// cursor hidden before the first and shown after the last is erased.
std::vector<std::string> BarsOf(const std::string& err) {
  std::vector<std::string> bars;
  const std::size_t time = err.rfind("Zeit: ");
  EXPECT_NE(time, std::string::npos) << err;
  const std::string drawn = err.substr(0, time);
  const std::string hide = "\x1b[?25l";
  const std::string end = "\r\x1b[K\x1b[?25h";
  EXPECT_EQ(drawn.rfind(hide, 0), 0u) << drawn;
  if (drawn.size() < hide.size() + end.size() ||
      drawn.compare(drawn.size() - end.size(), end.size(), end) != 0) {
    ADD_FAILURE() << "no erase and cursor back before the time text: " << drawn;
    return bars;
  }
  const std::string lines = drawn.substr(hide.size(), drawn.size() - hide.size() - end.size());
  const std::string erase = "\x1b[K";
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t close = lines.find(erase + "\r", start);
    if (lines[start] != '\r' || close == std::string::npos) {
      ADD_FAILURE() << "not a bar update at " << start << ": " << lines.substr(start);
      break;
    }
    bars.push_back(lines.substr(start + 1, close - start - 1));
    start = close + erase.size() + 1;
  }
  return bars;
}

// The digits counts the bars show, each once, in the order they come: the progress points. A slow run (a
// sanitizer's) shows "0/<count>" before the first of them, which is none.
std::vector<std::string> PointsOf(const std::vector<std::string>& bars) {
  std::vector<std::string> points;
  for (const std::string& bar : bars) {
    const std::size_t end = bar.find(" digits");
    std::size_t start = end == std::string::npos ? end : bar.rfind(' ', end - 1);
    if (start == std::string::npos) {
      continue;
    }
    const std::string point = bar.substr(start + 1, end - start - 1);
    if (point.rfind("0/", 0) != 0 && (points.empty() || points.back() != point)) {
      points.push_back(point);
    }
  }
  return points;
}

TEST(CliProcessProgress, FitsTheTerminalWidthWithTheTimeLeftAtEveryWidth) {
  for (const unsigned short columns : {20, 33, 40, 57, 80, 131, 200, 300}) {
    const Outcome outcome = RunCliProcess({"10000"}, Sink::kPipe, Sink::kTerminal,
                                          Watch{columns, 0, nullptr, false, false, {}, {}, false});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out == ExpectedEText(10000) + "\n");
    const std::vector<std::string> bars = BarsOf(outcome.err);
    ASSERT_FALSE(bars.empty()) << columns << ": " << outcome.err;
    for (const std::string& bar : bars) {
      // Plain text, one column per byte, never into the last column; the time left always fits.
      EXPECT_LE(bar.size(), columns - 1u) << bar;
      EXPECT_EQ(bar.find_first_of("\n\x1b"), std::string::npos) << bar;
      EXPECT_NE(bar.find(" left"), std::string::npos) << columns << ": " << bar;
    }
    if (columns >= 40) {
      EXPECT_EQ(PointsOf(bars), (std::vector<std::string>{"2000/10000", "4000/10000", "6000/10000",
                                                          "8000/10000", "10000/10000"}));
    }
    EXPECT_TRUE(IsTimeLine(outcome.err.substr(outcome.err.rfind("Zeit: ")))) << outcome.err;
  }
}

TEST(CliProcessProgress, FollowsTheWidthAfterSigwinch) {
  // The kernel signals only a controlling terminal's process group, which the child is not in: the test
  // sends the signal itself after setting the new size.
  bool resized = false;
  Watch watch;
  watch.columns = 200;
  watch.onErr = [&](pid_t child, int terminal, const std::string& err) {
    if (!resized && err.find("2000/100000 digits") != std::string::npos) {
      const winsize size{24, 40, 0, 0};
      ASSERT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
      ASSERT_EQ(::kill(child, SIGWINCH), 0);
      resized = true;
    }
  };
  const Outcome outcome = RunCliProcess({"100000"}, Sink::kPipe, Sink::kTerminal, watch);
  EXPECT_EQ(outcome.status, 0);
  ASSERT_TRUE(resized) << outcome.err;
  const std::vector<std::string> bars = BarsOf(outcome.err);
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(PointsOf(bars).size(), 50u);
  EXPECT_EQ(bars.front().size(), 199u);
  EXPECT_EQ(bars.back(), "100%  0:00 left  100000/100000 digits");
}

// Signals are taken where the run is: on the main thread, or on the thread of its own that the run gets
// under a small stack limit.
struct StackCase {
  const char* name;
  std::vector<std::string> launcher;
};
const StackCase kStackCases[] = {
    {"the usual stack", {}},
    {"ulimit -s 64", {"/bin/sh", "-c", "ulimit -s 64 && exec \"$0\" \"$@\""}},
};

// The run's report of a signal (the JSON, the removal of a temporary output file) has handlers of its own,
// which the bar's must go before.
struct FilesCase {
  const char* name;
  // The option and its file in the test's folder ("--json=" takes it in the same argument); none for null.
  const char* option;
  const char* file;
  // Whether the file stays, with the JSON of the signal's end.
  bool json;
};
const FilesCase kFilesCases[] = {
    {"no file", nullptr, nullptr, false},
    {"-o FILE", "-o", "digits.txt", false},
    {"--json=FILE", "--json=", "run.json", true},
};

TEST(CliProcessProgress, InterruptGivesTheCursorBackAndEndsByTheSignal) {
  for (const StackCase& stack : kStackCases) {
    for (const FilesCase& files : kFilesCases) {
      const harness::Folder folder;
      std::vector<std::string> args;
      if (files.option != nullptr) {
        const std::string option = files.option;
        if (option.back() == '=') {
          args.push_back(option + (folder / files.file));
        } else {
          args.insert(args.end(), {option, folder / files.file});
        }
      }
      args.push_back("1000000");
      bool interrupted = false;
      Watch watch;
      watch.launcher = stack.launcher;
      watch.onErr = [&](pid_t child, int, const std::string& err) {
        if (!interrupted && err.find("digits") != std::string::npos) {
          ASSERT_EQ(::kill(child, SIGINT), 0);
          interrupted = true;
        }
      };
      const std::string name = std::string(stack.name) + ", " + files.name;
      const Outcome outcome = RunCliProcess(args, Sink::kPipe, Sink::kTerminal, watch);
      EXPECT_EQ(outcome.status, -SIGINT) << name;
      EXPECT_EQ(outcome.out, "") << name;
      const std::string end = "\r\x1b[K\x1b[?25h";
      ASSERT_GE(outcome.err.size(), end.size()) << name << ": " << outcome.err;
      EXPECT_EQ(outcome.err.substr(outcome.err.size() - end.size()), end) << name << ": " << outcome.err;
      // Then the run's own report, and nothing left behind.
      const std::set<std::string> left = harness::FolderNames(folder.Path());
      EXPECT_EQ(left, files.json ? std::set<std::string>{files.file} : std::set<std::string>{}) << name;
      if (files.json) {
        EXPECT_NE(harness::ReadFile(folder / files.file).find("\"error\":\"ended by signal INT\""),
                  std::string::npos)
            << name;
      }
    }
  }
}

TEST(CliProcessProgress, StopShowsTheCursorAndTheNextBarHidesItAgain) {
  for (const StackCase& stack : kStackCases) {
    bool stopped = false;
    Watch watch;
    watch.launcher = stack.launcher;
    watch.ownProcessGroup = true;
    watch.onErr = [&](pid_t child, int, const std::string& err) {
      if (!stopped && err.find("2000/100000 digits") != std::string::npos) {
        ASSERT_EQ(::kill(child, SIGTSTP), 0);
        int waitStatus = 0;
        ASSERT_EQ(::waitpid(child, &waitStatus, WUNTRACED), child);
        EXPECT_TRUE(WIFSTOPPED(waitStatus));
        stopped = true;
        ASSERT_EQ(::kill(child, SIGCONT), 0);
      }
    };
    const Outcome outcome = RunCliProcess({"100000"}, Sink::kPipe, Sink::kTerminal, watch);
    EXPECT_EQ(outcome.status, 0) << stack.name;
    ASSERT_TRUE(stopped) << stack.name;
    // Erased with the cursor shown at the stop, hidden again with the first bar after it, 50 bars in all.
    const std::size_t restored = outcome.err.find("\r\x1b[K\x1b[?25h");
    ASSERT_NE(restored, std::string::npos) << stack.name << ": " << outcome.err;
    EXPECT_LT(restored, outcome.err.find("100000/100000")) << stack.name;
    EXPECT_EQ(outcome.err.find("\r\x1b[K\x1b[?25h\x1b[?25l\r["), restored)
        << stack.name << ": " << outcome.err.substr(restored, 20);
    // Every progress point drawn, the one before the stop too.
    std::vector<std::string> bars;
    for (std::size_t at = outcome.err.find("\r["); at != std::string::npos;
         at = outcome.err.find("\r[", at + 1)) {
      bars.push_back(outcome.err.substr(at + 1, outcome.err.find('\x1b', at) - at - 1));
    }
    EXPECT_EQ(PointsOf(bars).size(), 50u) << stack.name;
  }
}

TEST(CliProcessStream, EndsWhenTheReaderGoesAwayWithTheTerminalRestoredFirst) {
  // As "vellomar-cli --stream --progress 1000000 | head -c 50": the first digits come while the run goes
  // on, and the run ends at the next write after the reader has gone, long before the millionth digit, by
  // SIGPIPE once the bar is erased and the cursor shown.
  Watch watch;
  watch.closeOutAfter = 50;
  const Outcome outcome =
      RunCliProcess({"--stream", "--progress", "1000000"}, Sink::kPipe, Sink::kTerminal, watch);
  EXPECT_EQ(outcome.status, -SIGPIPE);
  EXPECT_EQ(outcome.out.substr(0, 50), ExpectedEText(48));
  const std::string end = "\r\x1b[K\x1b[?25h";
  ASSERT_GE(outcome.err.size(), end.size()) << outcome.err;
  EXPECT_EQ(outcome.err.substr(outcome.err.size() - end.size()), end) << outcome.err;
  EXPECT_EQ(outcome.err.find("1000000/1000000"), std::string::npos) << "the run went on to its end";
  EXPECT_NE(outcome.err.find("2000/1000000"), std::string::npos) << outcome.err;
}

TEST(CliProcessStream, APagerOnTheSameTerminalGetsNoBar) {
  // As "vellomar-cli --stream 100000 | less": the digits go to the reader, and the terminal that both
  // share gets the time text alone, no escape sequence.
  const Outcome outcome = RunCliProcess({"--stream", "100000"}, Sink::kPipe, Sink::kTerminal);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.out == ExpectedEText(100000) + "\n");
  EXPECT_TRUE(IsTimeLine(outcome.err)) << outcome.err;
}

TEST(CliProcessProgress, NoEscapeSequencesForADumbTerminal) {
  Watch watch;
  watch.environment = {"TERM=dumb"};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"100000"}, std::vector<std::string>{"--progress", "100000"}}) {
    const Outcome outcome = RunCliProcess(args, Sink::kPipe, Sink::kTerminal, watch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(IsTimeLine(outcome.err)) << outcome.err;
  }
}

TEST(CliProcessErrors, ControlCharactersAreEscapedOnATerminal) {
  struct Row {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const Row rows[] = {
      {{"\x1b]0;x\a"}, R"(vellomar-cli: '\033]0;x\a' is not a valid integer value.)"},
      {{"--\x1b[2J"}, R"(vellomar-cli: unrecognized option '--\033[2J')"},
  };
  for (const Row& row : rows) {
    const Outcome outcome = RunCliProcess(row.args, Sink::kPipe, Sink::kTerminal);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), row.firstLine + "\n");
  }
}

TEST(CliProcessProgress, QuietOnATerminalWritesNothingThere) {
  const Outcome outcome = RunCliProcess({"-q", "10000"}, Sink::kPipe, Sink::kTerminal);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.out == ExpectedEText(10000) + "\n");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace vellomar
