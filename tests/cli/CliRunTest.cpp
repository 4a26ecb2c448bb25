/*
 * Runs the whole command line inside the test process and compares its exit status and the bytes
 * on its two streams. The fixture's Run passes each test's arguments to RunCli along with a
 * scripted tick counter, so the printed times are exact texts and not measurements. Flags tell
 * RunCli whether to take the pipes for terminals, which decides on the progress bar. A hook that
 * alters the computed text leads the later tests into the failures of --verify and of the
 * comparison between runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "cli/ProgressBar.h"
#include "tests/cli/CliRunFixture.h"
#include "tests/support/ReferenceDigits.h"
#include "tests/support/ScriptedTickCounter.h"
#include "timing/TickCounter.h"

namespace vellomar {
namespace {

using clirun::CliRun;
using clirun::FlipDecimal;
using testing::ExpectedEText;
using testing::ScriptedTickCounter;

TEST_F(CliRun, BarIsUpdatedAtEachNotificationAndClearedBeforeTheTimeText) {
  // Readings: start 0, computation end 10, output 20 to 30; 10 ticks per second. The bar keeps a clock of
  // its own.
  auto counter = testing::ScriptedTickCounter::Stepping(10, 10);
  // The true makes RunCli treat the error pipe as a terminal; without it no bar would be drawn.
  // Digits and bar stay apart on their own pipes.
  const Outcome outcome = Run({"4000"}, true, counter);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n");
  // The cursor is hidden with the first bar and shown again once the last one is erased.
  const std::string hide = "\x1b[?25l\r";
  const std::string end = "\r\x1b[K\x1b[?25hZeit: 1 s / 1 s\n";
  ASSERT_EQ(outcome.err.substr(0, hide.size()), hide) << outcome.err;
  // Stops the test on a short text: the unsigned subtraction below would wrap round and substr
  // would throw.
  ASSERT_GE(outcome.err.size(), end.size());
  EXPECT_EQ(outcome.err.substr(outcome.err.size() - end.size()), end) << outcome.err;
  // With 4000 digits, the 50% bar belongs to the notification at digit 2000.
  const std::size_t first = outcome.err.find(" 50%  ");
  const std::size_t last = outcome.err.find("100%  0:00 left  4000/4000 digits  ");
  EXPECT_NE(first, std::string::npos) << outcome.err;
  EXPECT_LT(first, last) << outcome.err;
}

TEST_F(CliRun, NoBarOffATerminalAndTheOutputIntervalIsTheWriteAlone) {
  // Readings: start 0, computation end 10, output 20 to 30.
  auto counter = testing::ScriptedTickCounter::Stepping(10, 10);
  const Outcome outcome = Run({"4000"}, false, counter);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n");
  // The whole text is compared, so a stray escape sequence or bar would fail here as well.
  EXPECT_EQ(outcome.err, "Zeit: 1 s / 1 s\n");
}

// Standard error counts as a terminal here, so the missing bar is owed to --quiet and not to the
// pipe.
TEST_F(CliRun, QuietLeavesStandardErrorEmpty) {
  auto counter = testing::ScriptedTickCounter::Stepping(10, 10);
  const Outcome outcome = Run({"--quiet", "4000"}, true, counter);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n");
  EXPECT_EQ(outcome.err, "");
}

// A frequency of 0 makes the conversion to seconds fail: a step of 0 ticks gives 0/0, the invalid
// operation, and a step of 5 gives 5/0, the division by zero. The digits must be complete on
// standard output all the same, with status 1.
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

TEST_F(CliRun, CounterWithoutFrequencyFailsAfterTheBarIsErased) {
  auto counter = testing::ScriptedTickCounter::Stepping(0, 5);
  const Outcome outcome = Run({"4000"}, true, counter);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n");
  // The error line stands where the time text would. The line must be erased and the cursor shown
  // again first, or the message would be mixed with the bar and the terminal left without a
  // cursor.
  const std::string end = "\r\x1b[K\x1b[?25hvellomar-cli: Floating point division by zero.\n";
  ASSERT_GE(outcome.err.size(), end.size());
  EXPECT_EQ(outcome.err.substr(outcome.err.size() - end.size()), end) << outcome.err;
}

TEST_F(CliRun, StreamedDigitsAreTheSameBytesAndTheirWritesAreTheOutputTime) {
  // Readings: start 0; the writes at 2000 and 4000 take 3 and 5 ticks; computation end 300; the last write
  // (the line end) takes 7. Output 3 + 5 + 7; computation 300 less the 8 ticks of writing inside it.
  ScriptedTickCounter counter(1, {0, 100, 103, 200, 205, 300, 310, 317});
  const Outcome outcome = Run({"4000", "--stream"}, false, counter);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n");
  EXPECT_EQ(outcome.err, "Zeit: 292 s / 15 s\n");
  // Three writes with a reading before and after each, plus the start and the computation end,
  // make 8: the run used the script up exactly.
  EXPECT_EQ(counter.ReadingsTaken(), 8u);
}

// An explicit --progress wins over --quiet and over the rule for streaming into a pipe, but not
// over a dumb terminal or digits streamed to the terminal, where the bar would run into them.
TEST_F(CliRun, WhereTheBarIsDrawn) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    bool outIsTerminal;
    bool dumbTerminal;
    bool bar;
  };
  const Row rows[] = {
      {"digits into a pipe", {"4000"}, false, false, true},
      {"streamed into a pipe, where a pager may read them", {"--stream", "4000"}, false, false, false},
      {"streamed into a pipe with --progress", {"--stream", "--progress", "4000"}, false, false, true},
      {"streamed to the terminal itself, even with --progress",
       {"--stream", "--progress", "4000"},
       true,
       false,
       false},
      {"--no-progress", {"--no-progress", "4000"}, false, false, false},
      {"--quiet", {"-q", "4000"}, false, false, false},
      {"--quiet with --progress", {"-q", "--progress", "4000"}, false, false, true},
      {"TERM=dumb", {"4000"}, false, true, false},
      {"TERM=dumb with --progress", {"--progress", "4000"}, false, true, false},
  };
  for (const Row& row : rows) {
    auto counter = ScriptedTickCounter::Stepping(1, 1);
    // Standard error is a terminal in every row, so the rows differ only by options, standard
    // output and the dumb terminal flag.
    const Outcome outcome = Run(row.args, true, counter, {}, row.outIsTerminal, row.dumbTerminal);
    EXPECT_EQ(outcome.status, 0) << row.name;
    EXPECT_EQ(outcome.out, ExpectedEText(4000) + "\n") << row.name;
    EXPECT_EQ(outcome.err.find("4000/4000 digits") != std::string::npos, row.bar)
        << row.name << ": " << outcome.err;
    // Checked apart from the bar's text: without a bar there must be no cursor or erase sequence
    // either.
    EXPECT_EQ(outcome.err.find('\x1b') != std::string::npos, row.bar) << row.name << ": " << outcome.err;
  }
}

// --verify at 200000 digits takes more than a second.
class CliRunSlow : public CliRun {};

TEST_F(CliRunSlow, VerifyFindsTheFirstWrongDecimal) {
  struct Row {
    std::int32_t count;
    // Counted from 1 and at most the count. FlipDecimal changes the character at place + 1, as
    // "2," comes first: place 1 is index 2.
    std::size_t place;
  };
  for (const Row row : {Row{1, 1}, Row{50, 1}, Row{50, 25}, Row{50, 50}, Row{10000, 2000}, Row{10000, 10000},
                        Row{200000, 200000}}) {
    auto counter = ScriptedTickCounter::Stepping(10, 10);
    const Outcome outcome =
        Run({"--verify", std::to_string(row.count)}, false, counter, FlipDecimal(row.place));
    EXPECT_EQ(outcome.status, 3) << row.count << " " << row.place;
    // The entire text is compared, so neither a "verified" line nor a time text may accompany the
    // failure.
    EXPECT_EQ(outcome.err, "vellomar-cli: verification failed: first difference at decimal place " +
                               std::to_string(row.place) + "\n");
  }
}

TEST_F(CliRunSlow, VerifiedDigitsAreSaidBeforeTheTimeText) {
  for (const std::int32_t count : {0, 1, 50, 10000, 200000}) {
    auto counter = ScriptedTickCounter::Stepping(10, 10);
    const Outcome outcome = Run({std::to_string(count), "--verify"}, false, counter);
    EXPECT_EQ(outcome.status, 0) << count;
    EXPECT_EQ(outcome.err, "verified: " + std::to_string(count) + " digits\nZeit: 1 s / 1 s\n") << count;
    if (count <= 100000) {
      // A plain comparison keeps a failure from printing up to 100000 digits twice.
      EXPECT_TRUE(outcome.out == ExpectedEText(count) + "\n") << count;
    }
  }
  // Quiet keeps the success to the exit status; a failure is still reported.
  auto counter = ScriptedTickCounter::Stepping(10, 10);
  EXPECT_EQ(Run({"-q", "--verify", "50"}, false, counter).err, "");
  auto flipped = ScriptedTickCounter::Stepping(10, 10);
  EXPECT_EQ(Run({"-q", "--verify", "50"}, false, flipped, FlipDecimal(7)).status, 3);
}

TEST_F(CliRun, EveryRunMustGiveTheDigitsOfTheFirst) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    // The run (from 1, warm-up runs included) whose digits are changed, and where.
    int changedRun;
    std::size_t place;
  };
  const Row rows[] = {
      {"second counted run", {"--runs=3", "3000"}, 2, 17},
      {"last counted run", {"--runs=3", "3000"}, 3, 3000},
      {"a warm-up run against the first", {"--warmup=2", "--runs=1", "3000"}, 2, 1},
      {"streamed", {"--stream", "--runs=2", "4000"}, 2, 3999},
  };
  for (const Row& row : rows) {
    // Starts again at 0 for each row. The hook holds it by reference, which is sound because Run
    // returns before the row ends.
    int calls = 0;
    const CliHooks hooks{[&](std::string& text) {
      // The hook is called once per run, warm-up runs included. In the third row runs 1 and 2 are
      // warm-ups, so the change in run 2 is found before the counted run.
      if (++calls == row.changedRun) {
        FlipDecimal(row.place).afterComputation(text);
      }
    }};
    auto counter = ScriptedTickCounter::Stepping(4, 10);
    const Outcome outcome = Run(row.args, false, counter, hooks);
    EXPECT_EQ(outcome.status, 3) << row.name;
    EXPECT_EQ(outcome.err, "vellomar-cli: run " + std::to_string(row.changedRun) +
                               " gave other digits than the first: first difference at decimal place " +
                               std::to_string(row.place) + "\n")
        << row.name;
    // Nothing but what was streamed before the difference was seen.
    EXPECT_EQ(outcome.out, row.args[0] == "--stream" ? ExpectedEText(4000).substr(0, 4002) : "") << row.name;
  }
}

}  // namespace
}  // namespace vellomar
