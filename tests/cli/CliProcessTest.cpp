// The built vellomar-cli as a real process: its output and exit status for each kind of argument, and
// failed writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliArguments.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using namespace process;
using testing::ExpectedEText;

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

}  // namespace
}  // namespace vellomar
