#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliArguments.h"
#include "cli/ProgressBar.h"
#include "cli/WriteAll.h"
#include "timing/TimeText.h"

namespace vellomar {
namespace {

using Action = CliArguments::Action;

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::string countText;
  bool quiet;
  std::string problem;
  int threads = 0;
};

// Shown as its name in test listings.
void PrintTo(const ArgumentsCase& c, std::ostream* os) {
  *os << c.name;
}

const ArgumentsCase kArgumentsCases[] = {
    {"Count", {"10000"}, Action::kRun, "10000", false, ""},
    {"QuietBefore", {"--quiet", "50"}, Action::kRun, "50", true, ""},
    {"QuietShortAfter", {"50", "-q"}, Action::kRun, "50", true, ""},
    {"BlanksAndHexAreOperands", {" 42"}, Action::kRun, " 42", false, ""},
    {"LoneMinusIsOperand", {"-"}, Action::kRun, "-", false, ""},
    {"EmptyOperand", {""}, Action::kRun, "", false, ""},
    {"DashDashPassesNegative", {"--", "-42"}, Action::kRun, "-42", false, ""},
    {"DashDashPassesOptionLike", {"-q", "--", "--help"}, Action::kRun, "--help", true, ""},
    {"DashDashTwice", {"--", "--"}, Action::kRun, "--", false, ""},
    {"Help", {"--help"}, Action::kHelp, "", false, ""},
    {"HelpShortBeatsMissingOperand", {"-h"}, Action::kHelp, "", false, ""},
    {"HelpAfterOperands", {"1", "2", "--help"}, Action::kHelp, "", false, ""},
    {"Version", {"--version"}, Action::kVersion, "", false, ""},
    {"NegativeWithoutDashDash", {"-42"}, Action::kUsageError, "", false, "unknown option '-42'"},
    {"UnknownLong", {"--fast", "10"}, Action::kUsageError, "", false, "unknown option '--fast'"},
    {"UnknownBeforeHelp", {"-x", "--help"}, Action::kUsageError, "", false, "unknown option '-x'"},
    {"Missing", {}, Action::kUsageError, "", false, "missing digit count"},
    {"MissingAfterDashDash", {"-q", "--"}, Action::kUsageError, "", true, "missing digit count"},
    {"Extra", {"1", "2"}, Action::kUsageError, "", false, "extra operand '2'"},
    {"Threads", {"--threads", "3", "10"}, Action::kRun, "10", false, "", 3},
    {"ThreadsJoined", {"10", "--threads=1024"}, Action::kRun, "10", false, "", 1024},
    {"ThreadsValueIsNotTheCount", {"--threads", "7"}, Action::kUsageError, "", false, "missing digit count"},
    {"ThreadsWithoutValue",
     {"10", "--threads"},
     Action::kUsageError,
     "",
     false,
     "option '--threads' needs a thread count"},
    {"ThreadsZero",
     {"--threads", "0", "10"},
     Action::kUsageError,
     "",
     false,
     "invalid thread count '0' (1..1024)"},
    {"ThreadsTooMany",
     {"--threads=1025", "10"},
     Action::kUsageError,
     "",
     false,
     "invalid thread count '1025' (1..1024)"},
    {"ThreadsNotANumber",
     {"--threads", "+4", "10"},
     Action::kUsageError,
     "",
     false,
     "invalid thread count '+4' (1..1024)"},
    {"ThreadsEmpty",
     {"--threads=", "10"},
     Action::kUsageError,
     "",
     false,
     "invalid thread count '' (1..1024)"},
};

class Arguments : public ::testing::TestWithParam<ArgumentsCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, Arguments, ::testing::ValuesIn(kArgumentsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Arguments, Parse) {
  const ArgumentsCase& c = GetParam();
  const CliArguments parsed = ParseCliArguments(c.args);
  EXPECT_EQ(parsed.action, c.action);
  EXPECT_EQ(parsed.problem, c.problem);
  if (c.action == Action::kRun) {
    EXPECT_EQ(parsed.countText, c.countText);
    EXPECT_EQ(parsed.quiet, c.quiet);
    EXPECT_EQ(parsed.threads, c.threads);
  }
}

TEST(CliTexts, VersionIsTheProjectVersion) {
  EXPECT_EQ(VersionText(), std::string("vellomar-cli ") + VELLOMAR_EXPECTED_VERSION + "\n");
}

struct BarCase {
  const char* name;
  std::int32_t done;
  std::int32_t total;
  long double elapsed;
  std::string expected;
};

// Shown as its name in test listings.
void PrintTo(const BarCase& c, std::ostream* os) {
  *os << c.name;
}

// Times are chosen to format without a decimal separator, so the texts hold for every locale.
const BarCase kBarCases[] = {
    {"Fifth", 2000, 10000, 1.0L, "[####................]  20%  2000/10000 digits  1 s elapsed  4 s left"},
    {"Done", 10000, 10000, 3.0L, "[####################] 100%  10000/10000 digits  3 s elapsed  0 s left"},
    {"PercentRoundsDown", 2, 3, 2.0L, "[#############.......]  66%  2/3 digits  2 s elapsed  1 s left"},
    {"NoCellYet", 2000, 100000, 2.0L,
     "[....................]   2%  2000/100000 digits  2 s elapsed  98 s left"},
    // done * 100 passes 32 bits here.
    {"LargeCount", 2000000000, 2100000000, 4000.0L,
     "[###################.]  95%  2000000000/2100000000 digits  4000 s elapsed  200 s left"},
};

class ProgressBar : public ::testing::TestWithParam<BarCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, ProgressBar, ::testing::ValuesIn(kBarCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ProgressBar, Text) {
  const BarCase& c = GetParam();
  EXPECT_EQ(BuildProgressBarText(c.done, c.total, c.elapsed), c.expected);
}

TEST(ProgressBarTimes, FollowTheTimeFormat) {
  // 2000 of 2147483647 after 0.5 s leaves 536870.41175 s, written like every other time of the program.
  const std::string text = BuildProgressBarText(2000, 2147483647, 0.5L);
  EXPECT_NE(text.find("  " + FormatSeconds(0.5L) + " s elapsed  " + FormatSeconds(536870.41175L) + " s left"),
            std::string::npos)
      << text;
}

TEST(ProgressLine, OverwritesAndClears) {
  EXPECT_EQ(ProgressLineUpdate("abc", 0), "\rabc");
  EXPECT_EQ(ProgressLineUpdate("abc", 3), "\rabc");
  EXPECT_EQ(ProgressLineUpdate("ab", 5), "\rab   ");
  EXPECT_EQ(ProgressLineClear(4), "\r    \r");
}

class PipeFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
  void TearDown() override {
    for (const int fd : fds_) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  std::string ReadAll() {
    std::string all;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fds_[0], buffer, sizeof buffer)) > 0) {
      all.append(buffer, static_cast<std::size_t>(got));
    }
    return all;
  }
  int fds_[2] = {-1, -1};
};

using WriteAllTo = PipeFixture;

TEST_F(WriteAllTo, PipeGetsEveryPartInOrder) {
  // Larger than a pipe's buffer in total, so writes come back partial while the reader drains.
  const std::string big(300000, 'x');
  std::string read;
  std::thread reader([&] { read = ReadAll(); });
  const int error = WriteAll(fds_[1], {"2,", big, "", "\n"});
  ::close(fds_[1]);
  fds_[1] = -1;
  reader.join();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(read.size(), big.size() + 3);
  EXPECT_EQ(read, "2," + big + "\n");
}

TEST(WriteAll, ReportsTheFailure) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(WriteAll(full, {"2,7\n"}), ENOSPC);
  ::close(full);
  EXPECT_EQ(WriteAll(-1, {"2,7\n"}), EBADF);
}

}  // namespace
}  // namespace vellomar
