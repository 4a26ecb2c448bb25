#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliArguments.h"
#include "tests/support/ReferenceDigits.h"

extern char** environ;

namespace vellomar {
namespace {

using testing::ExpectedEText;

// Where a stream of the started vellomar-cli goes.
enum class Sink { kPipe, kDevFull, kClosedPipe, kFile, kTerminal };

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
};

Outcome RunCliProcess(const std::vector<std::string>& args, Sink out = Sink::kPipe, Sink err = Sink::kPipe,
                      const Watch& watch = {}) {
  Outcome outcome;
  Stream streams[] = {Stream(out, STDOUT_FILENO), Stream(err, STDERR_FILENO, watch.columns)};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (Stream& stream : streams) {
    stream.Prepare(&actions);
  }
  // The child starts with SIGPIPE at its default, whatever this process does with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(
      &attributes,
      static_cast<short>(POSIX_SPAWN_SETSIGDEF | (watch.ownProcessGroup ? POSIX_SPAWN_SETPGROUP : 0)));
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<std::string> argvStrings{VELLOMAR_CLI_PATH};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argvStrings) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, VELLOMAR_CLI_PATH, &actions, &attributes, argv.data(), environ);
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
      {"Version",
       {"--version"},
       0,
       std::string("vellomar-cli ") + VELLOMAR_EXPECTED_VERSION + "\n",
       Err::kExact,
       ""},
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
  };
  const Row rows[] = {
      {"digits to /dev/full", {"50"}, Sink::kDevFull, ENOSPC},
      {"large result to /dev/full", {"10000"}, Sink::kDevFull, ENOSPC},
      {"digits to a pipe nobody reads", {"10000"}, Sink::kClosedPipe, EPIPE},
      {"help to /dev/full", {"--help"}, Sink::kDevFull, ENOSPC},
      {"streamed digits to /dev/full", {"--stream", "10000"}, Sink::kDevFull, ENOSPC},
  };
  for (const Row& row : rows) {
    const Outcome outcome = RunCliProcess(row.args, row.out);
    EXPECT_EQ(outcome.status, 1) << row.name;
    // No time text follows a failed result.
    EXPECT_EQ(outcome.err, std::string("vellomar-cli: write error: ") + std::strerror(row.error) + "\n")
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

TEST(CliProcessProgress, FitsTheTerminalWidth) {
  for (const unsigned short columns : {40, 80, 200}) {
    const Outcome outcome =
        RunCliProcess({"10000"}, Sink::kPipe, Sink::kTerminal, Watch{columns, 0, nullptr});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out == ExpectedEText(10000) + "\n");
    const std::vector<std::string> bars = BarsOf(outcome.err);
    ASSERT_EQ(bars.size(), 5u) << columns << ": " << outcome.err;
    for (const std::string& bar : bars) {
      // Plain text, one column per byte, filling the line up to the last column and no further.
      EXPECT_EQ(bar.size(), columns - 1u) << bar;
      EXPECT_EQ(bar.find_first_of("\n\x1b"), std::string::npos) << bar;
    }
    EXPECT_EQ(bars.back().substr(bars.back().size() - 4), columns > 60 ? "left" : "100%") << columns;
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
  ASSERT_EQ(bars.size(), 50u);
  EXPECT_EQ(bars.front().size(), 199u);
  EXPECT_EQ(bars.back(), "[" + std::string(32, '#') + "] 100%");
}

TEST(CliProcessProgress, InterruptGivesTheCursorBackAndEndsByTheSignal) {
  bool interrupted = false;
  Watch watch;
  watch.onErr = [&](pid_t child, int, const std::string& err) {
    if (!interrupted && err.find("digits") != std::string::npos) {
      ASSERT_EQ(::kill(child, SIGINT), 0);
      interrupted = true;
    }
  };
  const Outcome outcome = RunCliProcess({"1000000"}, Sink::kPipe, Sink::kTerminal, watch);
  EXPECT_EQ(outcome.status, -SIGINT);
  EXPECT_EQ(outcome.out, "");
  const std::string end = "\r\x1b[K\x1b[?25h";
  ASSERT_GE(outcome.err.size(), end.size()) << outcome.err;
  EXPECT_EQ(outcome.err.substr(outcome.err.size() - end.size()), end) << outcome.err;
}

TEST(CliProcessProgress, StopShowsTheCursorAndTheNextBarHidesItAgain) {
  bool stopped = false;
  Watch watch;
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
  EXPECT_EQ(outcome.status, 0);
  ASSERT_TRUE(stopped);
  // Erased with the cursor shown at the stop, hidden again with the first bar after it, 50 bars in all.
  const std::size_t restored = outcome.err.find("\r\x1b[K\x1b[?25h");
  ASSERT_NE(restored, std::string::npos) << outcome.err;
  EXPECT_LT(restored, outcome.err.find("100000/100000"));
  EXPECT_EQ(outcome.err.find("\r\x1b[K\x1b[?25h\x1b[?25l\r["), restored) << outcome.err.substr(restored, 20);
  std::size_t bars = 0;
  for (std::size_t at = outcome.err.find("/100000 digits"); at != std::string::npos;
       at = outcome.err.find("/100000 digits", at + 1)) {
    ++bars;
  }
  EXPECT_EQ(bars, 50u);
}

TEST(CliProcessStream, EndsWhenTheReaderGoesAway) {
  // As "vellomar-cli --stream 1000000 | head -c 50": the first digits come while the run goes on, and the
  // run ends at the next write after the reader has gone, long before the millionth digit.
  Watch watch;
  watch.closeOutAfter = 50;
  const Outcome outcome = RunCliProcess({"--stream", "1000000"}, Sink::kPipe, Sink::kTerminal, watch);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out.substr(0, 50), ExpectedEText(48));
  const std::string report = "vellomar-cli: write error: " + std::string(std::strerror(EPIPE)) + "\n";
  ASSERT_GE(outcome.err.size(), report.size());
  EXPECT_EQ(outcome.err.substr(outcome.err.size() - report.size()), report);
  EXPECT_EQ(outcome.err.find("1000000/1000000"), std::string::npos) << "the run went on to its end";
  EXPECT_NE(outcome.err.find("2000/1000000"), std::string::npos) << outcome.err;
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
