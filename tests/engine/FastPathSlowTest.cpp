/*
 * Runs the digit computation at 100000 digits on each compiled kernel and through ComputeEDigits,
 * and compares every recorded run with one shared reference run. The reference is itself first
 * checked against the known text, so a kernel is not merely held to an equally wrong result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "tests/engine/RecordedRun.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using testing::ExpectSameRun;
using testing::OnKernel;
using testing::Record;
using testing::RecordedRun;

// The reference takes about eight seconds here, so it runs once and every kernel is held against it.
const RecordedRun& Expected() {
  // Built on the first call, so a run whose filter leaves these tests out never pays for it.
  static const RecordedRun expected = Record(&ComputeEDigitsReference, 100000);
  return expected;
}

TEST(FastPathSlow, TheReferenceGivesTheKnownDigitsAtHundredThousand) {
  ASSERT_EQ(Expected().text, testing::ExpectedEText(100000));
  // One notification per 2000 digits, the last at the final count: 100000 / 2000 = 50.
  ASSERT_EQ(Expected().notified.size(), 50u);
  ExpectSameRun(Expected(), Record(&ComputeEDigits, 100000), "ComputeEDigits, count 100000");
}

class KernelSlow : public ::testing::TestWithParam<const DigitKernel*> {
 protected:
  void SetUp() override {
    if (!GetParam()->runs()) {
      GTEST_SKIP() << GetParam()->name << " does not run here: no " << GetParam()->missing();
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, KernelSlow, ::testing::ValuesIn(testing::AllDigitKernels()),
                         [](const auto& info) { return std::string(info.param->name); });

TEST_P(KernelSlow, MatchesTheReferenceSnapshotForSnapshotAtHundredThousand) {
  ExpectSameRun(Expected(), Record(OnKernel(*GetParam()), 100000),
                std::string(GetParam()->name) + ", count 100000");
}

}  // namespace
}  // namespace vellomar
