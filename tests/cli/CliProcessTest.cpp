#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
  Stream(Sink sink, int target) : sink_(sink), target_(target) {}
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
  int childEnd_ = -1;
  int readEnd_ = -1;
  std::string filePath_;
  std::string text_;
};

Outcome RunCliProcess(const std::vector<std::string>& args, Sink out = Sink::kPipe, Sink err = Sink::kPipe) {
  Outcome outcome;
  Stream streams[] = {Stream(out, STDOUT_FILENO), Stream(err, STDERR_FILENO)};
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
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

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
      if (waiting[i].revents != 0) {
        owners[i]->ReadSome();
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
enum class Err { kTimeText, kExact, kUsage };

struct RunCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
  Err errKind;
  // kExact: all of standard error; kUsage: its first line, before the usage text.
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
      {"OneThread", {"--threads", "1", "10000"}, 0, ExpectedEText(10000) + "\n", Err::kTimeText, ""},
      {"ThreeThreads", {"--threads=3", "100000"}, 0, ExpectedEText(100000) + "\n", Err::kTimeText, ""},
      {"BadThreadCount",
       {"--threads", "0", "10"},
       2,
       "",
       Err::kUsage,
       "vellomar-cli: invalid thread count '0' (1..1024)\n"},
      {"NegativeAfterDashDash", {"--", "-42"}, 0, "2,\n", Err::kTimeText, ""},
      {"LeadingBlankAfterDashDash", {"--", " 42"}, 0, ExpectedEText(42) + "\n", Err::kTimeText, ""},
      {"HexAfterDashDash", {"--", "$FF"}, 0, ExpectedEText(255) + "\n", Err::kTimeText, ""},
      {"OptionLikeAfterDashDash", {"--", "-x"}, 2, "", Err::kExact, "'-x' is not a valid integer value.\n"},
      {"BadCount", {"abc"}, 2, "", Err::kExact, "'abc' is not a valid integer value.\n"},
      {"TrailingBlank", {"42 "}, 2, "", Err::kExact, "'42 ' is not a valid integer value.\n"},
      {"EmptyCount", {""}, 2, "", Err::kExact, "'' is not a valid integer value.\n"},
      {"HugeCount", {"2147483647"}, 1, "", Err::kExact, "Out of memory.\n"},
      {"UnknownOption", {"--fast", "10"}, 2, "", Err::kUsage, "vellomar-cli: unknown option '--fast'\n"},
      {"NegativeWithoutDashDash", {"-42"}, 2, "", Err::kUsage, "vellomar-cli: unknown option '-42'\n"},
      {"MissingOperand", {}, 2, "", Err::kUsage, "vellomar-cli: missing digit count\n"},
      {"ExtraOperand", {"10", "20"}, 2, "", Err::kUsage, "vellomar-cli: extra operand '20'\n"},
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
  };
  for (const Row& row : rows) {
    const Outcome outcome = RunCliProcess(row.args, row.out);
    EXPECT_EQ(outcome.status, 1) << row.name;
    EXPECT_EQ(outcome.err.rfind("vellomar-cli: cannot write ", 0), 0u) << row.name << ": " << outcome.err;
    EXPECT_NE(outcome.err.find(std::string(std::strerror(row.error)) + "\n"), std::string::npos)
        << row.name << ": " << outcome.err;
    // No time text follows a failed result.
    EXPECT_EQ(outcome.err.find("Zeit: "), std::string::npos) << row.name << ": " << outcome.err;
  }
}

TEST(CliProcessProgress, NoneWhenStandardErrorIsAFile) {
  const Outcome outcome = RunCliProcess({"10000"}, Sink::kPipe, Sink::kFile);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.out == ExpectedEText(10000) + "\n");
  EXPECT_TRUE(IsTimeLine(outcome.err)) << outcome.err;
}

TEST(CliProcessProgress, ShownOnATerminalAndClearedBeforeTheTimeText) {
  const Outcome outcome = RunCliProcess({"10000"}, Sink::kPipe, Sink::kTerminal);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.out == ExpectedEText(10000) + "\n");
  for (const char* step : {"\r[####................]  20%  2000/10000 digits  ",
                           "\r[####################] 100%  10000/10000 digits  "}) {
    EXPECT_NE(outcome.err.find(step), std::string::npos) << outcome.err;
  }
  // The last bar is blanked and the cursor back at the line start when the time text comes.
  const std::size_t time = outcome.err.rfind("Zeit: ");
  ASSERT_NE(time, std::string::npos) << outcome.err;
  ASSERT_GT(time, 1u);
  EXPECT_EQ(outcome.err.substr(time - 2, 2), " \r");
  const std::size_t clearStart = outcome.err.rfind('\r', time - 2);
  ASSERT_NE(clearStart, std::string::npos);
  EXPECT_EQ(outcome.err.find_first_not_of(' ', clearStart + 1), time - 1) << outcome.err;
  EXPECT_TRUE(IsTimeLine(outcome.err.substr(time))) << outcome.err;
}

TEST(CliProcessProgress, QuietOnATerminalWritesNothingThere) {
  const Outcome outcome = RunCliProcess({"-q", "10000"}, Sink::kPipe, Sink::kTerminal);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.out == ExpectedEText(10000) + "\n");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace vellomar
