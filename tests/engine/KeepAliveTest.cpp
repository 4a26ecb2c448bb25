#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/EDigits.h"
#include "engine/EDigitsKeepAlive.h"
#include "engine/EDigitsKernels.h"
#include "tests/engine/RecordedRun.h"

namespace vellomar {
namespace {

using testing::ExpectSameRun;
using testing::Record;
using testing::RecordedRun;

struct KeepAliveCase {
  const char* name;
  std::int32_t count;
  std::int32_t piecePositions;  // small, so that small arrays are cut as large ones are
};

void PrintTo(const KeepAliveCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

// Whole groups only, a tail of plain steps after them, a count below one group, arrays cut into two pieces
// and into many, pieces as short as the 80 virtual positions above them, and an array too short to cut.
const KeepAliveCase kCases[] = {
    {"TwoThousandInPiecesOf80", 2000, 80},             // n = 807: ten pieces
    {"TailOf79InPiecesOf100", 4079, 100},              // whole groups, then 79 plain steps per piece
    {"BelowOneGroupInPiecesOf80", 79, 80},             // n = 66: too short to cut, the plain kernel steps
    {"TenThousandAndOneInPiecesOf1000", 10001, 1000},  // n = 3249: three pieces, a tail of one
    {"ElevenThousandInTwoPieces", 11000, 1700},        // n = 3533: two pieces
    {"FiveThousandUncut", 5000, 1 << 16},              // the default: no piece below 131072 positions
};

class KeepAlive : public ::testing::TestWithParam<std::tuple<const DigitKernel*, KeepAliveCase>> {};

// Text, array at return, notifications and the array each notification sees: all as ComputeEDigits gives
// them, whatever the pieces; and the receiver is called between every piece, so never more than a piece
// of work passes without it.
TEST_P(KeepAlive, ChangesNothingAndComesAfterEveryPiece) {
  const auto& [kernel, testCase] = GetParam();
  if (!kernel->runs()) {
    GTEST_SKIP() << kernel->name << " does not run here: " << kernel->missing();
  }
  const RecordedRun expected = Record(&ComputeEDigitsReference, testCase.count);
  std::int64_t calls = 0;
  std::vector<std::int64_t> callsAtNotification;
  const RecordedRun actual = Record(
      [&](std::int32_t count, RemainderArray& array, const ProgressReceiver& progress) {
        return ComputeEDigitsKeptAliveWith(
            *kernel, count, array, progress, [&calls] { ++calls; }, testCase.piecePositions);
      },
      testCase.count, [&](std::int32_t) { callsAtNotification.push_back(calls); });
  const std::string label = std::string(kernel->name) + ", " + testCase.name;
  ExpectSameRun(expected, actual, label);

  const std::int32_t n = CountSeriesTerms(testCase.count);
  const std::int64_t pieces = n < 2 * testCase.piecePositions ? 1 : n / testCase.piecePositions;
  const std::int64_t groups = testCase.count / 80;
  const bool tailInPieces = pieces > 1 && testCase.count % 80 != 0;
  EXPECT_EQ(calls, groups * pieces + (tailInPieces ? pieces : 0)) << label << ", " << pieces << " pieces";
  // A notification comes after the calls of its own 25 groups.
  for (std::size_t i = 0; i < callsAtNotification.size(); ++i) {
    EXPECT_EQ(callsAtNotification[i], static_cast<std::int64_t>(i + 1) * 25 * pieces) << label;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, KeepAlive,
                         ::testing::Combine(::testing::ValuesIn(testing::AllDigitKernels()),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)->name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// What the receiver throws ends the run and reaches the caller, as a notification's does.
TEST(KeepAlive, AFailureOfTheReceiverReachesTheCaller) {
  RemainderArray array;
  struct Stop {};
  int calls = 0;
  EXPECT_THROW(ComputeEDigitsKeptAlive(
                   10000, array, [](std::int32_t) {},
                   [&calls] {
                     if (++calls == 3) {
                       throw Stop();
                     }
                   }),
               Stop);
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace vellomar
