/*
 * Compares recorded runs of the compiled kernels with plain digit steps or with the reference: the
 * text, the remainder array, the notifications and the array seen at each of them. Small counts
 * are swept one by one against a state built here, larger ones are picked around notifications and
 * group ends. A kernel that this processor cannot run is skipped in SetUp.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "tests/engine/RecordedRun.h"

namespace vellomar {
namespace {

using testing::ExpectSameRun;
using testing::FirstDifference;
using testing::OnKernel;
using testing::Record;
using testing::RecordedRun;

// ComputeEDigits on one compiled kernel against the plain reference.
class FastPath : public ::testing::TestWithParam<const DigitKernel*> {
 protected:
  void SetUp() override {
    if (!GetParam()->runs()) {
      GTEST_SKIP() << GetParam()->name << " does not run here: no " << GetParam()->missing();
    }
  }
  const DigitKernel& Kernel() const { return *GetParam(); }
  std::string Label(std::int32_t count) const {
    return std::string(Kernel().name) + ", count " + std::to_string(count);
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, FastPath, ::testing::ValuesIn(testing::AllDigitKernels()),
                         testing::KernelName);

// The sweeps that take seconds per kernel: the slow test set.
class FastPathSlow : public FastPath {};

// GoogleTest binds parameters to a suite by its name, so the derived suite needs its own
// instantiation; the skip in SetUp is inherited.
INSTANTIATE_TEST_SUITE_P(Kernels, FastPathSlow, ::testing::ValuesIn(testing::AllDigitKernels()),
                         testing::KernelName);

TEST_P(FastPathSlow, EveryCountUpToTwoThousandOneHundredMatchesThePlainDigitSteps) {
  // Covers every alignment of the count to the 8-digit vectors and 80-digit groups, term counts below the
  // group size, and the first notification. The expected state comes from DigitStep itself, carried on
  // from count to count while the term count stays the same.
  std::int32_t n = 0;
  RemainderArray expected;
  std::string expectedText;
  RemainderArray expectedAt2000;
  for (std::int32_t count = 0; count <= 2100; ++count) {
    // The array has n + 1 entries and its digits depend on n, so a new term count cannot continue
    // the old state: it starts again from all ones, with entry 0 at zero.
    if (CountSeriesTerms(count) != n) {
      n = CountSeriesTerms(count);
      expected.assign(static_cast<std::size_t>(n) + 1, 1);
      expected[0] = 0;
      expectedText = "2,";
    }
    // The text is "2," and then count digits, hence count + 2 characters. Usually one step is due;
    // after a restart all count digits are computed again.
    while (static_cast<std::int32_t>(expectedText.size()) < count + 2) {
      expectedText += DigitChars[DigitStep(expected.data(), n)];
      // 2002 characters are "2," and 2000 digits. The copy must be taken here, before further
      // steps change the array; a restart beyond count 2000 passes this point again and replaces
      // it.
      if (expectedText.size() == 2002) {
        expectedAt2000 = expected;
      }
    }
    const RecordedRun actual = Record(OnKernel(Kernel()), count);
    ASSERT_EQ(FirstDifference(expectedText, actual.text), "") << Label(count);
    ASSERT_EQ(FirstDifference(expected, actual.array), "") << Label(count);
    if (count < 2000) {
      ASSERT_TRUE(actual.notified.empty()) << Label(count);
    } else {
      // Stops the test before snapshots[0] is read if the notification did not come.
      ASSERT_EQ(actual.notified, std::vector<std::int32_t>{2000}) << Label(count);
      ASSERT_EQ(FirstDifference(expectedAt2000, actual.snapshots[0]), "") << Label(count) << " at 2000";
    }
  }
}

TEST_P(FastPathSlow, CountsAroundNotificationsMatchTheReferenceSnapshotForSnapshot) {
  // With groups of 80 digits, 2000 is 25 whole groups, 2079 leaves a tail of 79, 2080 leaves none
  // and 2087 leaves 7.
  for (const std::int32_t count : {1999, 2000, 2001, 2079, 2080, 2081, 2087, 3999,  4000,  4001, 4007,
                                   5993, 6000, 6001, 7999, 8000, 8080, 9999, 10000, 10001, 10087}) {
    const RecordedRun expected = Record(&ComputeEDigitsReference, count);
    ExpectSameRun(expected, Record(OnKernel(Kernel()), count), Label(count));
  }
}

TEST_P(FastPath, NestedCallFromTheReceiverMatchesTheReferenceOnBothLevels) {
  // The nested call runs inside the outer call's notification for 2000 and for 4000.
  auto recordNested = [](auto compute) {
    std::vector<RecordedRun> nested;
    // The outer run notifies at 2000, 4000 and 6000; the condition leaves out the last, so two
    // nested runs are recorded.
    RecordedRun outer = Record(compute, 6000, [&](std::int32_t k) {
      if (k <= 4000) {
        nested.push_back(Record(compute, 4007));
      }
    });
    // The outer run finishes last but goes to the front, so index 0 is the outer run and 1 and 2
    // are the nested ones in order.
    nested.insert(nested.begin(), outer);
    return nested;
  };
  const std::vector<RecordedRun> expected = recordNested(&ComputeEDigitsReference);
  const std::vector<RecordedRun> actual = recordNested(OnKernel(Kernel()));
  ASSERT_EQ(actual.size(), 3u);
  ExpectSameRun(expected[0], actual[0], Label(6000) + " (outer)");
  ExpectSameRun(expected[1], actual[1], Label(4007) + " (nested at 2000)");
  ExpectSameRun(expected[2], actual[2], Label(4007) + " (nested at 4000)");
}

TEST(FastPathChoice, ComputeEDigitsMatchesTheReferenceAtTenThousand) {
  const RecordedRun expected = Record(&ComputeEDigitsReference, 10000);
  ExpectSameRun(expected, Record(&ComputeEDigits, 10000), "ComputeEDigits, count 10000");
  ExpectSameRun(expected, Record(OnKernel(FastestDigitKernel()), 10000),
                std::string(FastestDigitKernel().name) + ", count 10000");
}

}  // namespace
}  // namespace vellomar
