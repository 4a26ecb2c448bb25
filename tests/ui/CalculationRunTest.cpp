#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/EDigits.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/Exceptions.h"
#include "tests/support/ReferenceDigits.h"
#include "tests/support/ScriptedTickCounter.h"
#include "ui/CalculationCommand.h"

namespace vellomar {
namespace {

using Log = std::vector<std::string>;

Log Concat(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// The window as the command sees it: the four controls' texts, and a log of every operation in order.
// Pending messages are scripted by the number of the ProcessMessages call they wait for (counting every
// call, nested runs' included). A click is dispatched like the platform does it: it runs the command, and a
// failure of that run ends in the error box (logged), not in the caller of ProcessMessages.
class RecordingWindow : public WindowOperations {
 public:
  RecordingWindow(Log& log, TickCounter& counter) : log_(log), counter_(counter) {}

  std::string edit1 = "10000";
  std::string memo1;
  std::string label3;
  std::string label2 = "Zeit: ";

  // An array whose size is watched at every operation (see RunCalculation's three-argument form).
  const RemainderArray* watched = nullptr;
  std::size_t largestWatchedSize = 0;
  std::optional<std::size_t> watchedSizeAtLabel2;

  // The user types text into Edit1 and clicks Button1; both wait for the call-th ProcessMessages.
  void TypeAndClickDuring(int call, std::string text) { clicks_.emplace(call, std::move(text)); }
  // The call-th ProcessMessages fails by itself, as a failing progress notification would.
  void FailDuring(int call) { failingCall_ = call; }

  std::string ReadEdit1Text() override {
    Record("read Edit1 '" + edit1 + "'");
    return edit1;
  }
  void EmptyMemo1() override {
    Record("empty Memo1");
    memo1.clear();
  }
  void SetMemo1Text(const std::string& text) override {
    Record("Memo1 := " + std::to_string(text.size()) + " chars");
    memo1 = text;
  }
  void SetLabel3Caption(const std::string& text) override {
    Record("Label3 := '" + text + "'");
    label3 = text;
  }
  // Follows every progress text, so it is checked once, in RunKeepAliveTest, not logged.
  void SetLabel3Progress(std::int32_t done, std::int32_t count) override {
    progressValues.emplace_back(done, count);
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> progressValues;

  void SetLabel2Caption(const std::string& text) override {
    Record("Label2 := '" + text + "'");
    if (watched != nullptr) {
      watchedSizeAtLabel2 = watched->size();
    }
    label2 = text;
  }
  // Not logged, being called after every group: the log's length at each call is kept instead.
  void KeepAlive() override { keepAliveAt.push_back(log_.size()); }
  std::vector<std::size_t> keepAliveAt;

  void ProcessMessages() override {
    Record("process messages");
    ++processCalls_;
    if (processCalls_ == failingCall_) {
      throw Exception("message handling failed");
    }
    const auto click = clicks_.find(processCalls_);
    if (click == clicks_.end()) {
      return;
    }
    edit1 = click->second;
    clicks_.erase(click);
    log_.push_back("click Button1");
    try {
      RunCalculation(*this, counter_);
    } catch (const Exception& error) {
      log_.push_back("error box '" + ErrorBoxText(error.Message()) + "'");
    }
  }

 private:
  void Record(std::string entry) {
    log_.push_back(std::move(entry));
    if (watched != nullptr) {
      largestWatchedSize = std::max(largestWatchedSize, watched->size());
    }
  }

  Log& log_;
  TickCounter& counter_;
  std::map<int, std::string> clicks_;
  int processCalls_ = 0;
  int failingCall_ = 0;
};

// What the log of a run holds, piece by piece.
Log Opening(const std::string& text) {
  return {"read Edit1 '" + text + "'", "empty Memo1", "Label3 := ''", "process messages"};
}
Log Start(std::int64_t frequency, std::int64_t startTicks) {
  return {"frequency " + std::to_string(frequency), "counter " + std::to_string(startTicks)};
}
Log Progress(const std::vector<int>& ks) {
  Log log;
  for (const int k : ks) {
    log.push_back("Label3 := '" + std::to_string(k) + " Ziffern'");
    log.push_back("process messages");
  }
  return log;
}
Log Ending(std::int64_t computeEndTicks, std::size_t resultLength, std::int64_t displayEndTicks,
           const std::string& timeText) {
  return {"counter " + std::to_string(computeEndTicks), "Memo1 := " + std::to_string(resultLength) + " chars",
          "counter " + std::to_string(displayEndTicks), "Label2 := '" + timeText + "'"};
}

// Readings 1000 ticks further apart each time, at 1000 ticks per second: a single run measures 2 s and 3 s,
// and in a nested pair every interval differs from every other.
const std::vector<std::int64_t> kReadings = {1000, 3000, 6000, 10000, 15000, 21000};

struct SequenceRow {
  const char* name;
  const char* text;
  int count;
  std::vector<int> progress;
};

void PrintTo(const SequenceRow& row, std::ostream* os) {
  *os << row.name;
}

class RunSequenceTest : public ::testing::TestWithParam<SequenceRow> {};

TEST_P(RunSequenceTest, TouchesTheControlsInOrderBetweenTheCounterReadings) {
  const SequenceRow& row = GetParam();
  Log log;
  testing::ScriptedTickCounter counter(1000, kReadings);
  counter.LogInto(log);
  RecordingWindow window(log, counter);
  window.edit1 = row.text;
  window.memo1 = "2,7";
  window.label3 = "8000 Ziffern";

  RunCalculation(window, counter);

  const std::string expectedResult = testing::ExpectedEText(row.count);
  EXPECT_EQ(log, Concat({Opening(row.text), Start(1000, 1000), Progress(row.progress),
                         Ending(3000, expectedResult.size(), 6000, "Zeit: 2 s / 3 s")}));
  EXPECT_EQ(window.memo1, expectedResult);
  EXPECT_EQ(window.label3, row.progress.empty() ? "" : std::to_string(row.progress.back()) + " Ziffern");
  EXPECT_EQ(window.label2, "Zeit: 2 s / 3 s");
  EXPECT_EQ(window.edit1, row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, RunSequenceTest,
    ::testing::Values(SequenceRow{"Zero", "0", 0, {}}, SequenceRow{"Negative", "-5", 0, {}},
                      SequenceRow{"Below2000", "1999", 1999, {}},
                      SequenceRow{"Exactly2000", "2000", 2000, {2000}},
                      SequenceRow{"Above2000", "2001", 2001, {2000}},
                      SequenceRow{"Preset", "10000", 10000, {2000, 4000, 6000, 8000, 10000}}),
    [](const ::testing::TestParamInfo<SequenceRow>& info) { return std::string(info.param.name); });

// The progress label's value follows its text. The window is kept alive from the first counter reading to the
// second only (a call at log length p comes after entry p - 1 and before entry p), between the progress
// points too, and after every group of 80 digits: 10000 digits make 125 calls.
TEST(RunKeepAliveTest, ComesOnlyWhileTheEngineComputes) {
  Log log;
  testing::ScriptedTickCounter counter(1000, kReadings);
  counter.LogInto(log);
  RecordingWindow window(log, counter);

  RunCalculation(window, counter);

  const auto at = [&log](const std::string& entry) {
    return static_cast<std::size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
  };
  const std::size_t start = at("counter 1000");
  const std::size_t computeEnd = at("counter 3000");
  ASSERT_EQ(window.keepAliveAt.size(), 125u);
  for (const std::size_t position : window.keepAliveAt) {
    EXPECT_GT(position, start);
    EXPECT_LE(position, computeEnd);
  }
  // Some before the first progress text, some between two.
  EXPECT_LE(window.keepAliveAt.front(), at("Label3 := '2000 Ziffern'"));
  EXPECT_GT(window.keepAliveAt.back(), at("Label3 := '8000 Ziffern'"));
  using Value = std::pair<std::int32_t, std::int32_t>;
  EXPECT_EQ(window.progressValues,
            (std::vector<Value>{{2000, 10000}, {4000, 10000}, {6000, 10000}, {8000, 10000}, {10000, 10000}}));
}

TEST(RunRemaindersTest, KeepsTheArrayUntilTheTimeTextIsShownThenGivesItsMemoryBack) {
  Log log;
  testing::ScriptedTickCounter counter(1000, kReadings);
  counter.LogInto(log);
  RecordingWindow window(log, counter);
  RemainderArray remainders;
  window.watched = &remainders;

  RunCalculation(window, counter, remainders);

  // 3249 terms for 10000 digits, plus the unused entry 0.
  EXPECT_EQ(window.watchedSizeAtLabel2, 3250u);
  EXPECT_EQ(remainders.size(), 0u);
  EXPECT_EQ(remainders.capacity(), 0u);
  EXPECT_EQ(window.memo1, testing::ExpectedEText(10000));
}

struct FailureRow {
  const char* name;
  const char* text;
  std::int64_t frequency;
  std::vector<std::int64_t> readings;
  int failingProcessCall;  // 0: message handling does not fail
  const char* className;
  const char* message;
  Log log;
  std::optional<int>
      resultCount;  // Memo1 then holds this count's result; nullopt: Memo1 is as expected below
  const char* memo1;
  const char* label3;
  bool engineFilledArray;
};

void PrintTo(const FailureRow& row, std::ostream* os) {
  *os << row.name;
}

const char kPreviousResult[] = "2,718";
const char kPreviousProgress[] = "8000 Ziffern";
const char kPreviousTime[] = "Zeit: 1 s / 1 s";

class RunFailureTest : public ::testing::TestWithParam<FailureRow> {};

TEST_P(RunFailureTest, LeavesTheControlsAsTheyWereAtTheFailureAndReleasesTheArray) {
  const FailureRow& row = GetParam();
  Log log;
  testing::ScriptedTickCounter counter(row.frequency, row.readings);
  counter.LogInto(log);
  RecordingWindow window(log, counter);
  window.edit1 = row.text;
  window.memo1 = kPreviousResult;
  window.label3 = kPreviousProgress;
  window.label2 = kPreviousTime;
  window.FailDuring(row.failingProcessCall);
  // Empty, but holding memory, so that only releasing it on the way out leaves no capacity.
  RemainderArray remainders;
  remainders.reserve(64);
  window.watched = &remainders;

  std::optional<std::string> className;
  std::string message;
  try {
    RunCalculation(window, counter, remainders);
  } catch (const Exception& error) {
    className = error.ClassName();
    message = error.Message();
  }

  EXPECT_EQ(className, row.className);
  EXPECT_EQ(message, row.message);
  EXPECT_EQ(log, row.log);
  EXPECT_EQ(window.memo1, row.resultCount ? testing::ExpectedEText(*row.resultCount) : row.memo1);
  EXPECT_EQ(window.label3, row.label3);
  EXPECT_EQ(window.label2, kPreviousTime);
  EXPECT_EQ(window.edit1, row.text);
  EXPECT_EQ(window.largestWatchedSize > 0, row.engineFilledArray);
  EXPECT_EQ(remainders.size(), 0u);
  EXPECT_EQ(remainders.capacity(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, RunFailureTest,
    ::testing::Values(
        FailureRow{.name = "ConversionError",
                   .text = "12a",
                   .frequency = 1000,
                   .readings = {},
                   .failingProcessCall = 0,
                   .className = "EConvertError",
                   .message = "'12a' is not a valid integer value",
                   .log = Log{"read Edit1 '12a'"},
                   .resultCount = std::nullopt,
                   .memo1 = kPreviousResult,
                   .label3 = kPreviousProgress,
                   .engineFilledArray = false},
        FailureRow{.name = "OutOfMemory",
                   .text = "2147483647",
                   .frequency = 1000,
                   .readings = {1000},
                   .failingProcessCall = 0,
                   .className = "EOutOfMemory",
                   .message = "Out of memory",
                   .log = Concat({Opening("2147483647"), Start(1000, 1000)}),
                   .resultCount = std::nullopt,
                   .memo1 = "",
                   .label3 = "",
                   .engineFilledArray = false},
        // Frequency 0: the computation interval is divided first, so its readings decide the class.
        FailureRow{.name = "FrequencyZeroEmptyComputeInterval",
                   .text = "2001",
                   .frequency = 0,
                   .readings = {500, 500, 700},
                   .failingProcessCall = 0,
                   .className = "EInvalidOp",
                   .message = "Invalid floating point operation",
                   .log = Concat({Opening("2001"),
                                  Start(0, 500),
                                  Progress({2000}),
                                  {"counter 500", "Memo1 := 2003 chars", "counter 700"}}),
                   .resultCount = 2001,
                   .memo1 = nullptr,
                   .label3 = "2000 Ziffern",
                   .engineFilledArray = true},
        FailureRow{.name = "FrequencyZeroEmptyDisplayInterval",
                   .text = "2001",
                   .frequency = 0,
                   .readings = {500, 600, 600},
                   .failingProcessCall = 0,
                   .className = "EZeroDivide",
                   .message = "Floating point division by zero",
                   .log = Concat({Opening("2001"),
                                  Start(0, 500),
                                  Progress({2000}),
                                  {"counter 600", "Memo1 := 2003 chars", "counter 600"}}),
                   .resultCount = 2001,
                   .memo1 = nullptr,
                   .label3 = "2000 Ziffern",
                   .engineFilledArray = true},
        FailureRow{.name = "ProgressNotificationFails",
                   .text = "4000",
                   .frequency = 1000,
                   .readings = {1000},
                   .failingProcessCall = 2,
                   .className = "Exception",
                   .message = "message handling failed",
                   .log = Concat({Opening("4000"), Start(1000, 1000), Progress({2000})}),
                   .resultCount = std::nullopt,
                   .memo1 = "",
                   .label3 = "2000 Ziffern",
                   .engineFilledArray = true}),
    [](const ::testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

struct NestedRow {
  const char* name;
  const char* outerText;
  int outerCount;
  std::vector<int> outerProgressAfterClick;
  const char* finalLabel3;
};

void PrintTo(const NestedRow& row, std::ostream* os) {
  *os << row.name;
}

class NestedRunTest : public ::testing::TestWithParam<NestedRow> {};

// The click waits for the outer run's second message handling, its progress point at 2000.
TEST_P(NestedRunTest, RunsWhollyInsideTheInterruptedComputation) {
  const NestedRow& row = GetParam();
  Log log;
  testing::ScriptedTickCounter counter(1000, kReadings);
  counter.LogInto(log);
  RecordingWindow window(log, counter);
  window.edit1 = row.outerText;
  window.TypeAndClickDuring(2, "4000");

  RunCalculation(window, counter);

  const std::string outerResult = testing::ExpectedEText(row.outerCount);
  EXPECT_EQ(log, Concat({Opening(row.outerText),
                         Start(1000, 1000),
                         Progress({2000}),
                         {"click Button1"},
                         Opening("4000"),
                         Start(1000, 3000),
                         Progress({2000, 4000}),
                         Ending(6000, 4002, 10000, "Zeit: 3 s / 4 s"),
                         Progress(row.outerProgressAfterClick),
                         Ending(15000, outerResult.size(), 21000, "Zeit: 14 s / 6 s")}));
  EXPECT_EQ(window.memo1, outerResult);
  EXPECT_EQ(window.label2, "Zeit: 14 s / 6 s");
  EXPECT_EQ(window.label3, row.finalLabel3);
}

INSTANTIATE_TEST_SUITE_P(
    ClickAt2000, NestedRunTest,
    ::testing::Values(
        NestedRow{
            "OuterPassesAnotherProgressPoint", "10000", 10000, {4000, 6000, 8000, 10000}, "10000 Ziffern"},
        NestedRow{"OuterHasNoFurtherProgressPoint", "3000", 3000, {}, "4000 Ziffern"}),
    [](const ::testing::TestParamInfo<NestedRow>& info) { return std::string(info.param.name); });

TEST(NestedRunTest, InvalidCountIsShownInsideTheOuterRunWhichThenFinishes) {
  Log log;
  testing::ScriptedTickCounter counter(1000, kReadings);
  counter.LogInto(log);
  RecordingWindow window(log, counter);
  window.edit1 = "4000";
  window.TypeAndClickDuring(2, "4k");

  RunCalculation(window, counter);

  EXPECT_EQ(log,
            Concat({Opening("4000"),
                    Start(1000, 1000),
                    Progress({2000}),
                    {"click Button1", "read Edit1 '4k'", "error box ''4k' is not a valid integer value.'"},
                    Progress({4000}),
                    Ending(3000, 4002, 6000, "Zeit: 2 s / 3 s")}));
  EXPECT_EQ(window.memo1, testing::ExpectedEText(4000));
  EXPECT_EQ(window.label3, "4000 Ziffern");
  EXPECT_EQ(window.label2, "Zeit: 2 s / 3 s");
  EXPECT_EQ(window.edit1, "4k");
}

}  // namespace
}  // namespace vellomar
