#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliArguments.h"
#include "tests/support/ReferenceDigits.h"

extern char** environ;

namespace vellomar {
namespace {

using testing::ExpectedEText;

// Where a stream of the started vellomar-cli goes.
enum class Sink { kPipe, kDevFull, kClosedPipe, kFile, kTerminal, kClosed };

struct Outcome {
  // The exit status, or -signal when the process was killed by a signal.
  int status = -1;
  std::string out;
  std::string err;
};

// One stream of the child: the descriptor it gets and how the parent collects what was written.
class Stream {
 public:
  Stream(Sink sink, int target, unsigned short columns = 0)
      : sink_(sink), target_(target), columns_(columns) {}
  ~Stream() {
    CloseChildEnd();
    if (readEnd_ >= 0) {
      ::close(readEnd_);
    }
    if (!filePath_.empty()) {
      ::unlink(filePath_.c_str());
    }
  }

  void Prepare(posix_spawn_file_actions_t* actions) {
    int fds[2];
    switch (sink_) {
      case Sink::kClosed:
        ASSERT_EQ(::posix_spawn_file_actions_addclose(actions, target_), 0);
        return;
      case Sink::kPipe:
      case Sink::kClosedPipe:
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        readEnd_ = fds[0];
        childEnd_ = fds[1];
        if (sink_ == Sink::kClosedPipe) {
          ::close(readEnd_);
          readEnd_ = -1;
        }
        break;
      case Sink::kDevFull:
        childEnd_ = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(childEnd_, 0);
        break;
      case Sink::kFile: {
        std::string path = ::testing::TempDir() + "vellomar-cli-XXXXXX";
        childEnd_ = ::mkostemp(path.data(), O_CLOEXEC);
        ASSERT_GE(childEnd_, 0);
        filePath_ = path;
        break;
      }
      case Sink::kTerminal: {
        readEnd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(readEnd_, 0);
        ASSERT_EQ(::grantpt(readEnd_), 0);
        ASSERT_EQ(::unlockpt(readEnd_), 0);
        childEnd_ = ::open(::ptsname(readEnd_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(childEnd_, 0);
        // Raw, so that the bytes arrive as written ("\n" is not turned into "\r\n").
        termios mode{};
        ASSERT_EQ(::tcgetattr(childEnd_, &mode), 0);
        ::cfmakeraw(&mode);
        ASSERT_EQ(::tcsetattr(childEnd_, TCSANOW, &mode), 0);
        if (columns_ != 0) {
          const winsize size{24, columns_, 0, 0};
          ASSERT_EQ(::ioctl(readEnd_, TIOCSWINSZ, &size), 0);
        }
        break;
      }
    }
    ASSERT_EQ(::posix_spawn_file_actions_adddup2(actions, childEnd_, target_), 0);
  }

  void CloseChildEnd() {
    if (childEnd_ >= 0) {
      ::close(childEnd_);
      childEnd_ = -1;
    }
  }

  int ReadEnd() const { return readEnd_; }
  const std::string& TextSoFar() const { return text_; }

  // Stops reading, as a reader that goes away does.
  void CloseReadEnd() {
    ::close(readEnd_);
    readEnd_ = -1;
  }

  // Takes what is readable now; false once the writer side is gone (a terminal says so with EIO).
  bool ReadSome() {
    char buffer[65536];
    const ssize_t got = ::read(readEnd_, buffer, sizeof buffer);
    if (got > 0) {
      text_.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) {
      return true;
    }
    ::close(readEnd_);
    readEnd_ = -1;
    return false;
  }

  std::string Text() const {
    if (filePath_.empty()) {
      return text_;
    }
    std::ifstream in(filePath_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  Sink sink_;
  int target_;
  unsigned short columns_;
  int childEnd_ = -1;
  int readEnd_ = -1;
  std::string filePath_;
  std::string text_;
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

// This process's environment with the given entries in place of those of the same names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& own : entries) {
      replaced = replaced || text.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
    }
    if (!replaced) {
      result.push_back(text);
    }
  }
  result.insert(result.end(), entries.begin(), entries.end());
  return result;
}

Outcome RunCliProcess(const std::vector<std::string>& args, Sink out = Sink::kPipe, Sink err = Sink::kPipe,
                      const Watch& watch = {}) {
  Outcome outcome;
  Stream streams[] = {Stream(out, STDOUT_FILENO), Stream(err, STDERR_FILENO, watch.columns)};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (Stream& stream : streams) {
    stream.Prepare(&actions);
  }
  if (watch.stdinClosed) {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  }
  // The child starts with SIGPIPE at its default, whatever this process does with it, or ignored, which
  // it inherits from this process for the while of the spawn.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (!watch.sigpipeIgnored) {
    sigaddset(&defaults, SIGPIPE);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGPIPE, &ignore, &before);
  posix_spawnattr_setflags(
      &attributes,
      static_cast<short>(POSIX_SPAWN_SETSIGDEF | (watch.ownProcessGroup ? POSIX_SPAWN_SETPGROUP : 0)));
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<std::string> argvStrings(watch.launcher);
  argvStrings.push_back(VELLOMAR_CLI_PATH);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argvStrings) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environmentStrings = EnvironmentWith(watch.environment);
  std::vector<char*> environment;
  for (std::string& entry : environmentStrings) {
    environment.push_back(entry.data());
  }
  environment.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
  ::sigaction(SIGPIPE, &before, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  for (Stream& stream : streams) {
    stream.CloseChildEnd();
  }
  EXPECT_EQ(spawned, 0) << std::strerror(spawned);
  if (spawned != 0) {
    return outcome;
  }

  // Both streams at once, so that a child writing much to one is never stuck behind the other.
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<Stream*> owners;
    for (Stream& stream : streams) {
      if (stream.ReadEnd() >= 0) {
        waiting.push_back({stream.ReadEnd(), POLLIN, 0});
        owners.push_back(&stream);
      }
    }
    if (waiting.empty()) {
      break;
    }
    if (::poll(waiting.data(), waiting.size(), -1) < 0) {
      EXPECT_EQ(errno, EINTR);
      continue;
    }
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents == 0) {
        continue;
      }
      const int fd = owners[i]->ReadEnd();
      const bool more = owners[i]->ReadSome();
      if (owners[i] == &streams[0] && more && watch.closeOutAfter != 0 &&
          streams[0].TextSoFar().size() >= watch.closeOutAfter) {
        streams[0].CloseReadEnd();
      }
      if (owners[i] == &streams[1] && more && watch.onErr) {
        watch.onErr(pid, err == Sink::kTerminal ? fd : -1, streams[1].TextSoFar());
      }
    }
  }

  int waitStatus = 0;
  while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -WTERMSIG(waitStatus);
  outcome.out = streams[0].Text();
  outcome.err = streams[1].Text();
  return outcome;
}

// The time text as the last and only line; the separator follows the locale.
bool IsTimeLine(const std::string& text) {
  const std::string head = "Zeit: ";
  const std::string middle = " s / ";
  const std::string tail = " s\n";
  const std::string number = "0123456789.,E-";
  if (text.rfind(head, 0) != 0 || text.size() < head.size() + tail.size() ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::size_t split = text.find(middle, head.size());
  if (split == std::string::npos) {
    return false;
  }
  const std::string first = text.substr(head.size(), split - head.size());
  const std::string second =
      text.substr(split + middle.size(), text.size() - tail.size() - split - middle.size());
  return !first.empty() && !second.empty() && first.find_first_not_of(number) == std::string::npos &&
         second.find_first_not_of(number) == std::string::npos;
}

// What standard error must hold.
enum class Err { kTimeText, kVerifiedTimeText, kExact, kUsage };

struct RunCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
  Err errKind;
  // kVerifiedTimeText: this line before the time text; kExact: all of standard error; kUsage: its first
  // line, before the usage text.
  std::string err;
};

// Shown as its name in test listings.
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<RunCase> RunCases() {
  const std::string usage = UsageText();
  return {
      {"Count0", {"0"}, 0, "2,\n", Err::kTimeText, ""},
      {"Count1", {"1"}, 0, ExpectedEText(1) + "\n", Err::kTimeText, ""},
      {"Count50", {"50"}, 0, ExpectedEText(50) + "\n", Err::kTimeText, ""},
      {"Count10000", {"10000"}, 0, ExpectedEText(10000) + "\n", Err::kTimeText, ""},
      {"Quiet", {"50", "--quiet"}, 0, ExpectedEText(50) + "\n", Err::kExact, ""},
      {"Stream1", {"--stream", "1"}, 0, ExpectedEText(1) + "\n", Err::kTimeText, ""},
      {"Stream10001", {"10001", "--stream"}, 0, ExpectedEText(10001) + "\n", Err::kTimeText, ""},
      {"StreamVerifiedAbbreviated",
       {"--str", "--veri", "6000"},
       0,
       ExpectedEText(6000) + "\n",
       Err::kVerifiedTimeText,
       "verified: 6000 digits\n"},
      {"VerifiedBundledQuiet", {"--verify", "-q", "50"}, 0, ExpectedEText(50) + "\n", Err::kExact, ""},
      {"OneThread", {"--threads", "1", "10000"}, 0, ExpectedEText(10000) + "\n", Err::kTimeText, ""},
      {"ThreeThreads", {"--threads=3", "100000"}, 0, ExpectedEText(100000) + "\n", Err::kTimeText, ""},
      {"BadThreadCount",
       {"--threads", "0", "10"},
       2,
       "",
       Err::kUsage,
       "vellomar-cli: invalid thread count '0' (1..1024)\n"},
      {"StreamOnThreeThreads",
       {"--stream", "--threads=3", "100000"},
       0,
       ExpectedEText(100000) + "\n",
       Err::kTimeText,
       ""},
      {"NegativeAfterDashDash", {"--", "-42"}, 0, "2,\n", Err::kTimeText, ""},
      {"LeadingBlankAfterDashDash", {"--", " 42"}, 0, ExpectedEText(42) + "\n", Err::kTimeText, ""},
      {"HexAfterDashDash", {"--", "$FF"}, 0, ExpectedEText(255) + "\n", Err::kTimeText, ""},
      {"OptionLikeAfterDashDash",
       {"--", "-x"},
       2,
       "",
       Err::kExact,
       "vellomar-cli: '-x' is not a valid integer value.\n"},
      {"BadCount", {"abc"}, 2, "", Err::kExact, "vellomar-cli: 'abc' is not a valid integer value.\n"},
      // The window's grammar and nothing more, as the help says: the forms a user may try all fail as the
      // window's edit box fails them, and a hexadecimal count from the top bit on is negative.
      {"ExponentIsNoCount",
       {"1e6"},
       2,
       "",
       Err::kExact,
       "vellomar-cli: '1e6' is not a valid integer value.\n"},
      {"GroupingIsNoCount",
       {"1,000"},
       2,
       "",
       Err::kExact,
       "vellomar-cli: '1,000' is not a valid integer value.\n"},
      {"SuffixIsNoCount", {"10k"}, 2, "", Err::kExact, "vellomar-cli: '10k' is not a valid integer value.\n"},
      {"NineHexDigitsAreNoCount",
       {"$FFFFFFFFF"},
       2,
       "",
       Err::kExact,
       "vellomar-cli: '$FFFFFFFFF' is not a valid integer value.\n"},
      {"HexTopBitIsNegative", {"$80000000"}, 0, "2,\n", Err::kTimeText, ""},
      {"UpperX", {"X1F"}, 0, ExpectedEText(31) + "\n", Err::kTimeText, ""},
      {"TrailingBlank", {"42 "}, 2, "", Err::kExact, "vellomar-cli: '42 ' is not a valid integer value.\n"},
      {"EmptyCount", {""}, 2, "", Err::kExact, "vellomar-cli: '' is not a valid integer value.\n"},
      // Into a pipe the count text stays byte for byte.
      {"ControlCharactersIntoAPipe",
       {"\x1b]0;x\a"},
       2,
       "",
       Err::kExact,
       "vellomar-cli: '\x1b]0;x\a' is not a valid integer value.\n"},
      {"HugeCount", {"2147483647"}, 1, "", Err::kExact, "vellomar-cli: Out of memory.\n"},
      {"UnknownOption", {"--fast", "10"}, 2, "", Err::kUsage, "vellomar-cli: unrecognized option '--fast'\n"},
      {"NegativeWithoutDashDash", {"-42"}, 2, "", Err::kUsage, "vellomar-cli: invalid option -- '4'\n"},
      {"MissingOperand", {}, 2, "", Err::kUsage, "vellomar-cli: missing digit count\n"},
      {"ExtraOperand", {"10", "20"}, 2, "", Err::kUsage, "vellomar-cli: extra operand '20'\n"},
      {"HelpBundled", {"-qh"}, 0, HelpText(), Err::kExact, ""},
      {"HelpAbbreviated", {"5", "--he"}, 0, HelpText(), Err::kExact, ""},
      {"Help", {"--help"}, 0, HelpText(), Err::kExact, ""},
      {"Version", {"--version"}, 0, VersionText(), Err::kExact, ""},
  };
}

class CliProcess : public ::testing::TestWithParam<RunCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, CliProcess, ::testing::ValuesIn(RunCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(CliProcess, OutputAndStatus) {
  const RunCase& c = GetParam();
  const Outcome outcome = RunCliProcess(c.args);
  EXPECT_EQ(outcome.status, c.status);
  // The digit texts are long; compare them without printing them whole.
  EXPECT_TRUE(outcome.out == c.out) << "standard output of " << outcome.out.size() << " bytes, expected "
                                    << c.out.size() << "; begins " << outcome.out.substr(0, 80);
  switch (c.errKind) {
    case Err::kTimeText:
      EXPECT_TRUE(IsTimeLine(outcome.err)) << outcome.err;
      break;
    case Err::kVerifiedTimeText:
      EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err);
      EXPECT_TRUE(IsTimeLine(outcome.err.substr(std::min(c.err.size(), outcome.err.size())))) << outcome.err;
      break;
    case Err::kExact:
      EXPECT_EQ(outcome.err, c.err);
      break;
    case Err::kUsage:
      EXPECT_EQ(outcome.err, c.err + UsageText());
      break;
  }
}

TEST(CliProcessOutput, FailedWritesAreReportedWithStatus1) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    Sink out;
    int error;
    bool sigpipeIgnored = false;
  };
  const Row rows[] = {
      {"digits to /dev/full", {"50"}, Sink::kDevFull, ENOSPC},
      {"large result to /dev/full", {"10000"}, Sink::kDevFull, ENOSPC},
      {"help to /dev/full", {"--help"}, Sink::kDevFull, ENOSPC},
      {"streamed digits to /dev/full", {"--stream", "10000"}, Sink::kDevFull, ENOSPC},
      // A caller that ignores SIGPIPE asks for the write error, as coreutils give it then.
      {"digits to a pipe nobody reads, SIGPIPE ignored", {"10000"}, Sink::kClosedPipe, EPIPE, true},
      // ">&-": descriptor 1 is /dev/null by then, but the digits were meant for the caller.
      {"digits to a closed standard output", {"50"}, Sink::kClosed, EBADF},
      {"quiet checked digits to a closed standard output", {"-q", "--verify", "50"}, Sink::kClosed, EBADF},
      {"help to a closed standard output", {"--help"}, Sink::kClosed, EBADF},
      {"version to a closed standard output", {"--version"}, Sink::kClosed, EBADF},
      {"streamed digits to a closed standard output", {"--stream", "10000"}, Sink::kClosed, EBADF},
  };
  for (const Row& row : rows) {
    Watch watch;
    watch.sigpipeIgnored = row.sigpipeIgnored;
    const Outcome outcome = RunCliProcess(row.args, row.out, Sink::kPipe, watch);
    EXPECT_EQ(outcome.status, 1) << row.name;
    // No time text follows a failed result.
    EXPECT_EQ(outcome.err, std::string("vellomar-cli: write error: ") + std::strerror(row.error) + "\n")
        << row.name;
  }
}

TEST(CliProcessOutputSlow, AReaderThatGoesAwayEndsTheRunQuietlyBySigpipe) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    Sink out;
    Sink err;
    // Stop reading standard output after this many bytes (0: a pipe closed from the start).
    std::size_t closeOutAfter;
  };
  const Row rows[] = {
      // More than a pipe holds after the first read, so that the reader is gone before the last write.
      {"quiet digits into head -c 10", {"-q", "150000"}, Sink::kPipe, Sink::kPipe, 10},
      {"digits into a pipe closed from the start", {"10000"}, Sink::kClosedPipe, Sink::kPipe, 0},
      {"streamed digits into head -c 50", {"--stream", "1000000"}, Sink::kPipe, Sink::kPipe, 50},
      {"help into head -n 1", {"--help"}, Sink::kClosedPipe, Sink::kPipe, 0},
      // vellomar-cli ... 2>&1 | head: the time text or the JSON meets the closed pipe.
      {"time text into a closed pipe", {"50"}, Sink::kPipe, Sink::kClosedPipe, 0},
      {"JSON into a closed pipe", {"--json", "-q", "50"}, Sink::kPipe, Sink::kClosedPipe, 0},
  };
  for (const Row& row : rows) {
    Watch watch;
    watch.closeOutAfter = row.closeOutAfter;
    const Outcome outcome = RunCliProcess(row.args, row.out, row.err, watch);
    EXPECT_EQ(outcome.status, -SIGPIPE) << row.name;
    EXPECT_EQ(outcome.err, "") << row.name;
    EXPECT_EQ(outcome.out.substr(0, std::min<std::size_t>(outcome.out.size(), 50)),
              ExpectedEText(48).substr(0, std::min<std::size_t>(outcome.out.size(), 50)))
        << row.name;
  }
}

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

TEST(CliProcessProgress, InterruptGivesTheCursorBackAndEndsByTheSignal) {
  for (const StackCase& stack : kStackCases) {
    bool interrupted = false;
    Watch watch;
    watch.launcher = stack.launcher;
    watch.onErr = [&](pid_t child, int, const std::string& err) {
      if (!interrupted && err.find("digits") != std::string::npos) {
        ASSERT_EQ(::kill(child, SIGINT), 0);
        interrupted = true;
      }
    };
    const Outcome outcome = RunCliProcess({"1000000"}, Sink::kPipe, Sink::kTerminal, watch);
    EXPECT_EQ(outcome.status, -SIGINT) << stack.name;
    EXPECT_EQ(outcome.out, "") << stack.name;
    const std::string end = "\r\x1b[K\x1b[?25h";
    ASSERT_GE(outcome.err.size(), end.size()) << stack.name << ": " << outcome.err;
    EXPECT_EQ(outcome.err.substr(outcome.err.size() - end.size()), end) << stack.name << ": " << outcome.err;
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

TEST(CliProcessOutput, JsonOfARealRunParsesAndAddsUp) {
  // A comma locale, which the time text would follow: the JSON does not.
  Watch watch;
  watch.environment = {"LC_ALL=de_DE.UTF-8"};
  const Outcome outcome =
      RunCliProcess({"--json", "-q", "--verify", "--threads=3", "100000"}, Sink::kPipe, Sink::kPipe, watch);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.out == ExpectedEText(100000) + "\n");
  std::cout << "JSON of a 100000-digit run: " << outcome.err;
  const nlohmann::json json = nlohmann::json::parse(outcome.err);
  EXPECT_EQ(outcome.err.find(','), outcome.err.find("\"terms\"") - 1) << "a comma inside a number";
  EXPECT_EQ(json.at("count"), 100000);
  EXPECT_EQ(json.at("threads"), 3);
  EXPECT_EQ(json.at("verified"), true);
  const double seconds = json.at("computation_seconds");
  const double steps = json.at("division_steps");
  EXPECT_GT(seconds, 0);
  EXPECT_GT(json.at("output_seconds").get<double>(), 0);
  EXPECT_EQ(steps, 100000.0 * json.at("terms").get<double>());
  EXPECT_NEAR(json.at("division_steps_per_second").get<double>(), steps / seconds, steps / seconds * 1e-12);
  EXPECT_NEAR(json.at("digits_per_second").get<double>(), 100000 / seconds, 100000 / seconds * 1e-12);
}

TEST(CliProcessOutput, OneThreadByDefaultAtSmallCounts) {
  // Below 8000 digits the default is one thread; asked for, threads are used from 4000 digits.
  struct Row {
    std::vector<std::string> args;
    int threads;
  };
  const Row rows[] = {
      {{"7999"}, 1},
      {{"--threads=2", "6000"}, 2},
      {{"--threads=2", "3999"}, 1},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"-q", "--json"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const Outcome outcome = RunCliProcess(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(nlohmann::json::parse(outcome.err).at("threads"), row.threads) << row.args.front();
  }
}

TEST(CliProcessStartup, ClosedInputAndErrorAreOpenedOnDevNull) {
  // Closed standard input and error are /dev/null: the run succeeds, and its errors go nowhere; a file
  // opened meanwhile (the GMP check's, the terminal's) never takes their numbers.
  Watch watch;
  watch.stdinClosed = true;
  const Outcome noInput = RunCliProcess({"--verify", "50"}, Sink::kPipe, Sink::kPipe, watch);
  EXPECT_EQ(noInput.status, 0);
  EXPECT_TRUE(noInput.out == ExpectedEText(50) + "\n");
  EXPECT_EQ(noInput.err.substr(0, 20), "verified: 50 digits\n");
  const Outcome noError = RunCliProcess({"abc"}, Sink::kPipe, Sink::kClosed, watch);
  EXPECT_EQ(noError.status, 2);
  EXPECT_EQ(noError.out, "");
  const Outcome noErrorRun = RunCliProcess({"--verify", "50"}, Sink::kPipe, Sink::kClosed, watch);
  EXPECT_EQ(noErrorRun.status, 0);
  EXPECT_TRUE(noErrorRun.out == ExpectedEText(50) + "\n");
  // Without standard output as well the write error has nowhere to go, but the status still says it.
  const Outcome nothingOpen = RunCliProcess({"50"}, Sink::kClosed, Sink::kClosed, watch);
  EXPECT_EQ(nothingOpen.status, 1);
}

// A cgroup of its own with a CPU quota, made where this process may (root, cgroup v1's cpu hierarchy or v2
// with the cpu controller); removed again when done.
class QuotaCgroup {
 public:
  QuotaCgroup(int processors) {
    const std::string name = "vellomar-cli-test-" + std::to_string(::getpid());
    const std::string v1 = "/sys/fs/cgroup/cpu";
    if (std::ifstream(v1 + "/cpu.cfs_quota_us").good()) {
      path_ = v1 + "/" + name;
      if (::mkdir(path_.c_str(), 0755) != 0 || !Write("cpu.cfs_period_us", "100000") ||
          !Write("cpu.cfs_quota_us", std::to_string(processors * 100000))) {
        Remove();
      }
      return;
    }
    std::string controllers;
    std::getline(std::ifstream("/sys/fs/cgroup/cgroup.subtree_control"), controllers);
    if (controllers.find("cpu") != std::string::npos) {
      path_ = "/sys/fs/cgroup/" + name;
      if (::mkdir(path_.c_str(), 0755) != 0 ||
          !Write("cpu.max", std::to_string(processors * 100000) + " 100000")) {
        Remove();
      }
    }
  }
  ~QuotaCgroup() { Remove(); }
  QuotaCgroup(const QuotaCgroup&) = delete;
  QuotaCgroup& operator=(const QuotaCgroup&) = delete;

  // Empty where no such cgroup could be made.
  const std::string& Path() const { return path_; }

 private:
  bool Write(const std::string& file, const std::string& text) {
    std::ofstream out(path_ + "/" + file);
    out << text << std::flush;
    return out.good();
  }
  void Remove() {
    if (!path_.empty()) {
      ::rmdir(path_.c_str());
      path_.clear();
    }
  }
  std::string path_;
};

TEST(CliProcessStartup, DefaultThreadsFollowTheCgroupsCpuQuota) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  for (const int quota : {1, 2}) {
    if (CPU_COUNT(&set) <= quota) {
      GTEST_SKIP() << "needs more processors than the quota";
    }
    const QuotaCgroup cgroup(quota);
    if (cgroup.Path().empty()) {
      GTEST_SKIP() << "no cgroup with a CPU quota can be made here (needs root and the cpu controller)";
    }
    Watch watch;
    watch.launcher = {"/bin/sh", "-c", "echo $$ >" + cgroup.Path() + "/cgroup.procs && exec \"$0\" \"$@\""};
    const Outcome outcome = RunCliProcess({"-q", "--json", "40000"}, Sink::kPipe, Sink::kPipe, watch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.out == ExpectedEText(40000) + "\n");
    EXPECT_EQ(nlohmann::json::parse(outcome.err).at("threads"), quota) << outcome.err;
  }
}

// Runs the program with its address space limited to kilobytes (ulimit -v).
[[maybe_unused]] Outcome RunWithAddressSpace(int kilobytes, const std::vector<std::string>& args) {
  Watch watch;
  watch.launcher = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\""};
  return RunCliProcess(args, Sink::kPipe, Sink::kPipe, watch);
}

TEST(CliProcessSlow, VerifyOutOfMemoryIsTheOutOfMemoryLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit here leaves";
#else
  // The least address space in which a small run succeeds, found by bisection (it follows the build and the
  // libraries); then 1 MB more, which holds the engine's 200000 digits (about 0.5 MB) but not GMP's check
  // of them (about 2 MB).
  int fails = 1000;
  int runs = 1 << 20;
  ASSERT_EQ(RunWithAddressSpace(runs, {"--threads=1", "-q", "100"}).status, 0);
  while (runs - fails > 50) {
    const int middle = fails + (runs - fails) / 2;
    (RunWithAddressSpace(middle, {"--threads=1", "-q", "100"}).status == 0 ? runs : fails) = middle;
  }
  const Outcome outcome = RunWithAddressSpace(runs + 1000, {"--threads=1", "--verify", "200000"});
  EXPECT_EQ(outcome.status, 1) << "with " << runs + 1000 << " KB";
  EXPECT_TRUE(outcome.out == ExpectedEText(100000).substr(0, 100002) + outcome.out.substr(100002))
      << "digits before the check";
  EXPECT_EQ(outcome.out.size(), 200003u);
  EXPECT_EQ(outcome.err, "vellomar-cli: Out of memory.\n");
#endif
}

TEST(CliProcessSlow, VerifyRunsOnAnyStackLimit) {
  // GMP takes its scratch space from the stack: under these limits the check once died of SIGSEGV.
  struct Row {
    int stackKilobytes;
    std::int32_t count;
    int runs;
  };
  std::vector<Row> rows = {{64, 100000, 1}, {96, 400000, 1}};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Near the least under which the program starts at all: below about 16 KB (with an empty environment,
  // which takes its room from the same stack) the dynamic loader itself runs out of it before main. Where
  // the stack lands (address-space randomisation) once decided whether the run's own frames fitted, so it
  // is run several times. A sanitizer's runtime needs more than that before the program starts.
  rows.push_back({18, 20000, 8});
#endif
  for (const Row row : rows) {
    for (int run = 1; run <= row.runs; ++run) {
      Watch watch;
      watch.launcher = {"/usr/bin/env", "-i", "/bin/sh", "-c",
                        "ulimit -s " + std::to_string(row.stackKilobytes) + " && exec \"$0\" \"$@\""};
      const Outcome outcome = RunCliProcess({"-q", "--json", "--verify", std::to_string(row.count)},
                                            Sink::kPipe, Sink::kPipe, watch);
      const std::string label = "ulimit -s " + std::to_string(row.stackKilobytes) + ", " +
                                std::to_string(row.count) + " digits, run " + std::to_string(run);
      EXPECT_EQ(outcome.status, 0) << label << ": " << outcome.err;
      EXPECT_EQ(outcome.out.size(), static_cast<std::size_t>(row.count) + 3) << label;
      // The reference holds 100000 decimals.
      const std::string known = ExpectedEText(std::min(row.count, 100000));
      EXPECT_TRUE(outcome.out.compare(0, known.size(), known) == 0) << label;
      EXPECT_NE(outcome.err.find("\"verified\":true"), std::string::npos) << label << ": " << outcome.err;
    }
  }
}

TEST(CliProcessSlow, NoAddressSpaceLimitEndsTheRunBySignal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit here leaves";
#else
  // From below the least limit in which the program starts at all to where every run has room, in steps
  // of 40 KB: each run gives the digits and status 0, or the out-of-memory line (or, for the check on its
  // own thread, the line saying it cannot start) and status 1, never a signal. Where the dynamic loader
  // itself finds no room, the program has not started (status 127 and the loader's words).
  int fails = 1000;
  int runs = 1 << 20;
  ASSERT_EQ(RunWithAddressSpace(runs, {"-q", "0"}).status, 0);
  while (runs - fails > 20) {
    const int middle = fails + (runs - fails) / 2;
    (RunWithAddressSpace(middle, {"-q", "0"}).status == 0 ? runs : fails) = middle;
  }
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string stackLimit;
    // KB above the least limit to sweep to: the check needs GMP's memory and a thread's stack as well.
    int span;
  };
  const Row rows[] = {
      {"one thread", {"-q", "--threads=1", "20000"}, "", 3000},
      {"two threads", {"-q", "--threads=2", "20000"}, "", 3000},
      {"1024 threads", {"-q", "--threads=1024", "20000"}, "", 3000},
      {"streamed on 8 threads", {"-q", "--stream", "--threads=8", "20000"}, "", 3000},
      {"checked, ulimit -s 64", {"-q", "--verify", "--threads=1", "20000"}, "ulimit -s 64 && ", 7000},
  };
  const std::string digits = ExpectedEText(20000) + "\n";
  for (const Row& row : rows) {
    int succeeded = 0;
    for (int kilobytes = runs - 400; kilobytes <= runs + row.span; kilobytes += 40) {
      Watch watch;
      watch.launcher = {"/bin/sh", "-c",
                        row.stackLimit + "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\""};
      const Outcome outcome = RunCliProcess(row.args, Sink::kPipe, Sink::kPipe, watch);
      const std::string label = std::string(row.name) + " in " + std::to_string(kilobytes) + " KB";
      if (outcome.status == 127 && outcome.err.rfind("vellomar-cli: ", 0) != 0) {
        continue;
      }
      if (outcome.status == 0) {
        EXPECT_TRUE(outcome.out == digits) << label << ": other digits";
        EXPECT_EQ(outcome.err, "") << label;
        ++succeeded;
        continue;
      }
      EXPECT_EQ(outcome.status, 1) << label << ": " << outcome.err;
      if (outcome.err != "vellomar-cli: Out of memory.\n") {
        EXPECT_EQ(outcome.err.rfind("vellomar-cli: cannot start the check: ", 0), 0u)
            << label << ": " << outcome.err;
      }
    }
    EXPECT_GT(succeeded, 0) << row.name << ": no limit in the sweep let the run finish";
  }
#endif
}

TEST(CliProcessSlow, ElapsedTimeTicksBeforeTheFirstEstimate) {
  // On one thread the first 2000 of 100,000,000 digits take many seconds; the line says that the time left
  // is being estimated and shows the seconds going by meanwhile.
  bool interrupted = false;
  Watch watch;
  watch.columns = 100;
  watch.onErr = [&](pid_t child, int, const std::string& err) {
    if (!interrupted && err.find("0:02 elapsed") != std::string::npos) {
      ASSERT_EQ(::kill(child, SIGINT), 0);
      interrupted = true;
    }
  };
  const Outcome outcome = RunCliProcess({"--threads=1", "100000000"}, Sink::kPipe, Sink::kTerminal, watch);
  EXPECT_EQ(outcome.status, -SIGINT);
  ASSERT_TRUE(interrupted) << outcome.err;
  const std::size_t first =
      outcome.err.find("   0%  estimating time left          0/100000000 digits  0:01 elapsed");
  EXPECT_NE(first, std::string::npos) << outcome.err;
  EXPECT_LT(first, outcome.err.find("0:02 elapsed")) << outcome.err;
  const std::string end = "\r\x1b[K\x1b[?25h";
  EXPECT_EQ(outcome.err.substr(outcome.err.size() - std::min(end.size(), outcome.err.size())), end);
}

}  // namespace
}  // namespace vellomar
