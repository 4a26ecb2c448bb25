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
TEST(FastPathAtHundredThousand, EveryKernelMatchesTheReferenceSnapshotForSnapshot) {
  const RecordedRun expected = Record(&ComputeEDigitsReference, 100000);
  ASSERT_EQ(expected.text, testing::ExpectedEText(100000));
  ASSERT_EQ(expected.notified.size(), 50u);
  ExpectSameRun(expected, Record(&ComputeEDigits, 100000), "ComputeEDigits, count 100000");
  for (const DigitKernel& kernel : DigitKernels()) {
    if (kernel.runs()) {
      ExpectSameRun(expected, Record(OnKernel(kernel), 100000), std::string(kernel.name) + ", count 100000");
    }
  }
}

}  // namespace
}  // namespace vellomar
