#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "cli/ProgressBar.h"
#include "tests/support/ReferenceDigits.h"
#include "tests/support/ScriptedTickCounter.h"
#include "timing/TickCounter.h"

namespace vellomar {
namespace {

using testing::ExpectedEText;
using testing::ScriptedTickCounter;

// Runs RunCli in this process with both streams on pipes.
class CliRun : public ::testing::Test {
 protected:
  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };

  // errIsTerminal and outIsTerminal say what the pipes stand for; a pipe has no width, so a bar is 80 wide.
  // Both pipes are drained while the run writes, so that any amount fits.
  static Outcome Run(const std::vector<std::string>& args, bool errIsTerminal, TickCounter& counter,
                     const CliHooks& hooks = {}, bool outIsTerminal = false) {
    int out[2];
    int err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    Outcome outcome{0, "", ""};
    std::thread outReader([&] { outcome.out = Drain(out[0]); });
    std::thread errReader([&] { outcome.err = Drain(err[0]); });
    outcome.status = RunCli(args, CliStreams{out[1], err[1], errIsTerminal, outIsTerminal}, counter, hooks);
    ::close(out[1]);
    ::close(err[1]);
    outReader.join();
    errReader.join();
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
  // The cursor is hidden with the first bar and shown again once the last one is erased.
  EXPECT_EQ(outcome.err, "\x1b[?25l\r" + BuildProgressBarText(2000, 4000, 1.0L, 80) + "\x1b[K\r\r" +
                             BuildProgressBarText(4000, 4000, 2.0L, 80) +
                             "\x1b[K\r\r\x1b[K\x1b[?25hZeit: 3 s / 1 s\n");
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
  for (const Row& row : {Row{0, "vellomar-cli: Invalid floating point operation.\n"},
                         Row{5, "vellomar-cli: Floating point division by zero.\n"}}) {
    auto counter = ScriptedTickCounter::Stepping(0, row.step);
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
  EXPECT_EQ(outcome.err, "vellomar-cli: Floating point division by zero.\n");
}

TEST_F(CliRun, StreamedDigitsAreTheSameBytesAndTheirWritesAreTheOutputTime) {
  // Readings: start 0; the writes at 2000 and 4000 take 3 and 5 ticks; computation end 300; the last write
  // (the line end) takes 7. Output 3 + 5 + 7; computation 300 less the 8 ticks of writing inside it.
  ScriptedTickCounter counter(1, {0, 100, 103, 200, 205, 300, 310, 317});
  const Outcome outcome = Run({"4000", "--stream"}, false, counter);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n");
  EXPECT_EQ(outcome.err, "Zeit: 292 s / 15 s\n");
  EXPECT_EQ(counter.ReadingsTaken(), 8u);
}

TEST_F(CliRun, StreamToATerminalDrawsNoBar) {
  ScriptedTickCounter counter(1, {0, 1, 2, 3, 4, 5, 6, 7});
  const Outcome outcome = Run({"4000", "--stream"}, true, counter, {}, true);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n");
  EXPECT_EQ(outcome.err, "Zeit: 3 s / 3 s\n");
}

// Changes one decimal place of the result (from 1) to another digit.
CliHooks FlipDecimal(std::size_t place) {
  return CliHooks{[place](std::string& text) {
    char& digit = text.at(place + 1);
    digit = static_cast<char>('0' + (digit - '0' + 1) % 10);
  }};
}

TEST_F(CliRun, VerifyFindsTheFirstWrongDecimal) {
  struct Row {
    std::int32_t count;
    std::size_t place;
  };
  for (const Row row : {Row{1, 1}, Row{50, 1}, Row{50, 25}, Row{50, 50}, Row{10000, 2000}, Row{10000, 10000},
                        Row{200000, 200000}}) {
    auto counter = ScriptedTickCounter::Stepping(10, 10);
    const Outcome outcome =
        Run({"--verify", std::to_string(row.count)}, false, counter, FlipDecimal(row.place));
    EXPECT_EQ(outcome.status, 3) << row.count << " " << row.place;
    EXPECT_EQ(outcome.err, "vellomar-cli: verification failed: first difference at decimal place " +
                               std::to_string(row.place) + "\n");
  }
}

TEST_F(CliRun, VerifiedDigitsAreSaidBeforeTheTimeText) {
  for (const std::int32_t count : {0, 1, 50, 10000, 200000}) {
    auto counter = ScriptedTickCounter::Stepping(10, 10);
    const Outcome outcome = Run({std::to_string(count), "--verify"}, false, counter);
    EXPECT_EQ(outcome.status, 0) << count;
    EXPECT_EQ(outcome.err, "verified: " + std::to_string(count) + " digits\nZeit: 1 s / 1 s\n") << count;
    if (count <= 100000) {
      EXPECT_TRUE(outcome.out == ExpectedEText(count) + "\n") << count;
    }
  }
  // Quiet keeps the success to the exit status; a failure is still reported.
  auto counter = ScriptedTickCounter::Stepping(10, 10);
  EXPECT_EQ(Run({"-q", "--verify", "50"}, false, counter).err, "");
  auto flipped = ScriptedTickCounter::Stepping(10, 10);
  EXPECT_EQ(Run({"-q", "--verify", "50"}, false, flipped, FlipDecimal(7)).status, 3);
}

}  // namespace
}  // namespace vellomar
