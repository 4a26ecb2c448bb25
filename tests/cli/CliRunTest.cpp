#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "tests/support/ReferenceDigits.h"
#include "tests/support/ScriptedTickCounter.h"
#include "timing/TickCounter.h"

namespace vellomar {
namespace {

using testing::ExpectedEText;

// A counter whose readings go 0, step, 2*step, ... so that every interval is known.
// Runs RunCli in this process with both streams on pipes. The outputs used here fit a pipe's buffer.
class CliRun : public ::testing::Test {
 protected:
  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };

  static Outcome Run(const std::vector<std::string>& args, bool progressBar, TickCounter& counter) {
    int out[2];
    int err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    Outcome outcome{RunCli(args, CliStreams{out[1], err[1], progressBar}, counter), "", ""};
    ::close(out[1]);
    ::close(err[1]);
    outcome.out = Drain(out[0]);
    outcome.err = Drain(err[0]);
    return outcome;
  }

  static std::string Drain(int fd) {
    std::string all;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
      all.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return all;
  }
};

TEST_F(CliRun, BarIsUpdatedAtEachNotificationAndClearedBeforeTheTimeText) {
  // Readings: start 0, progress 10 and 20, computation end 30, output 40 to 50; 10 ticks per second.
  auto counter = testing::ScriptedTickCounter::Stepping(10, 10);
  const Outcome outcome = Run({"4000"}, true, counter);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n");
  const std::string first = "[##########..........]  50%  2000/4000 digits  1 s elapsed  1 s left";
  const std::string last = "[####################] 100%  4000/4000 digits  2 s elapsed  0 s left";
  EXPECT_EQ(outcome.err,
            "\r" + first + "\r" + last + "\r" + std::string(last.size(), ' ') + "\r" + "Zeit: 3 s / 1 s\n");
}

TEST_F(CliRun, NoBarOffATerminalAndTheOutputIntervalIsTheWriteAlone) {
  // Readings: start 0, computation end 10, output 20 to 30.
  auto counter = testing::ScriptedTickCounter::Stepping(10, 10);
  const Outcome outcome = Run({"4000"}, false, counter);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n");
  EXPECT_EQ(outcome.err, "Zeit: 1 s / 1 s\n");
}

TEST_F(CliRun, QuietLeavesStandardErrorEmpty) {
  auto counter = testing::ScriptedTickCounter::Stepping(10, 10);
  const Outcome outcome = Run({"--quiet", "4000"}, true, counter);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(CliRun, CounterWithoutFrequencyFailsAfterTheDigitsAreOut) {
  struct Row {
    std::int64_t step;
    std::string message;
  };
  for (const Row& row :
       {Row{0, "Invalid floating point operation.\n"}, Row{5, "Floating point division by zero.\n"}}) {
    auto counter = testing::ScriptedTickCounter::Stepping(0, row.step);
    const Outcome outcome = Run({"50"}, false, counter);
    EXPECT_EQ(outcome.status, 1) << "step " << row.step;
    EXPECT_EQ(outcome.out, ExpectedEText(50) + "\n") << "step " << row.step;
    EXPECT_EQ(outcome.err, row.message) << "step " << row.step;
  }
}

TEST_F(CliRun, CounterWithoutFrequencyStopsTheRunAtTheFirstBarUpdate) {
  auto counter = testing::ScriptedTickCounter::Stepping(0, 5);
  const Outcome outcome = Run({"4000"}, true, counter);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Floating point division by zero.\n");
}

}  // namespace
}  // namespace vellomar
