#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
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

// A pass whose divisors pass the reach of a faster division runs in pieces cut where that reach ends. The
// real reaches (262,144 and more) need arrays of over a million digits' term count; here the kernel tells
// smaller ones, and each piece still takes the division its own divisors need, so every digit and every
// array must stay those of the reference.
struct CutCase {
  const char* name;
  std::int32_t count;
  std::int32_t narrow;  // the division limits the kernel tells, ascending
  std::int32_t towardZero;
  std::int32_t towardZeroHighFirst;  // the toward-zero division's second range, 0 for none
  std::int32_t towardZeroHighLimit;
  std::int32_t corrected;
  std::int32_t piecePositions;  // for the keep-alive path
};

void PrintTo(const CutCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

// count 2000: n = 807; 4079: n = 1488.
const CutCase kCases[] = {
    {"CutAtEveryLimit", 2000, 200, 300, 401, 500, 600, 1 << 16},
    {"NoSecondTowardZeroRange", 2000, 200, 400, 0, 0, 600, 1 << 16},
    {"TopPartShorterThanAGroup", 2000, 200, 400, 0, 0, 800, 1 << 16},    // the last cut moves down to n - 80
    {"PartsBelowShorterThanAGroup", 2000, 50, 120, 0, 0, 150, 1 << 16},  // only the cut at 119 is kept
    {"LimitAboveTheArray", 2000, 100, 300, 0, 0, 5000, 1 << 16},
    {"TailOf79AfterCutGroups", 4079, 300, 500, 601, 900, 1200, 1 << 16},  // the tail takes whole-array groups
    {"CutsAndPiecesForLength", 4079, 300, 500, 601, 900, 1200, 100},  // parts cut again into pieces of 100+
};

class DivisionCut : public ::testing::TestWithParam<std::tuple<const DigitKernel*, CutCase>> {
 protected:
  void SetUp() override {
    const DigitKernel* real = std::get<0>(GetParam());
    if (!real->runs()) {
      GTEST_SKIP() << real->name << " does not run here: " << real->missing();
    }
    const CutCase& c = std::get<1>(GetParam());
    entries_ = *real->entries;
    entries_.narrowDivisorLimit = c.narrow;
    entries_.towardZeroDivisorLimit = c.towardZero;
    entries_.towardZeroHighFirst = c.towardZeroHighFirst;
    entries_.towardZeroHighLimit = c.towardZeroHighLimit;
    entries_.correctedDivisorLimit = c.corrected;
    kernel_ = DigitKernel{real->name, &entries_};
    label_ = std::string(real->name) + ", " + c.name;
  }

  KernelEntries entries_{};
  DigitKernel kernel_{};
  std::string label_;
};

TEST_P(DivisionCut, OneThreadRunChangesNothing) {
  const CutCase& c = std::get<1>(GetParam());
  const RecordedRun expected = Record(&ComputeEDigitsReference, c.count);
  const RecordedRun actual = Record(testing::OnKernel(kernel_), c.count);
  ExpectSameRun(expected, actual, label_);
}

TEST_P(DivisionCut, KeptAliveRunChangesNothing) {
  const CutCase& c = std::get<1>(GetParam());
  const RecordedRun expected = Record(&ComputeEDigitsReference, c.count);
  std::int64_t calls = 0;
  const RecordedRun actual = Record(
      [&](std::int32_t count, RemainderArray& array, const ProgressReceiver& progress) {
        return ComputeEDigitsKeptAliveWith(
            kernel_, count, array, progress, [&calls] { ++calls; }, c.piecePositions);
      },
      c.count);
  ExpectSameRun(expected, actual, label_);
  EXPECT_GT(calls, c.count / 80) << label_ << ": the receiver comes after every piece of every group";
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, DivisionCut,
                         ::testing::Combine(::testing::ValuesIn(testing::AllDigitKernels()),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)->name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The real limits: an array just past the corrected division's reach, cut at every limit, the highest
// part shorter than a group. A random state with the largest dividends (10*j + 9) at and around each
// cut, 80 digits in pieces, then a kernel group and plain steps on the whole array.
class DivisionCutSlow : public ::testing::TestWithParam<const DigitKernel*> {};

struct CutReference {
  RemainderArray start;
  RemainderArray end;
  std::string digits;
};

constexpr std::int32_t kCutN = kFloatDivisorLimit + 3;
// Two slices' worth of digits and a few over: the cut pass twice, then the whole-array tail.
constexpr std::int32_t kCutDigits = 2 * 80 + 19;

// Computed once for every kernel: about half a second.
const CutReference& Reference() {
  static const CutReference reference = [] {
    const std::uint32_t seed = 2718;
    std::cout << "seed " << seed << "\n";
    std::mt19937 random(seed);
    CutReference r;
    r.start.assign(static_cast<std::size_t>(kCutN) + 1, 0);
    for (std::int32_t j = 1; j <= kCutN; ++j) {
      r.start[static_cast<std::size_t>(j)] = std::uniform_int_distribution<std::int32_t>(0, j)(random);
    }
    // Every kernel's limits: the narrow ones, both toward-zero ranges and the corrected one.
    for (const std::int32_t limit :
         {1 << 17, 1 << 18, 937874, kTowardZeroHighFirst - 1, 1326355, kFloatDivisorLimit}) {
      for (std::int32_t j = limit - 100; j <= limit + 2 && j <= kCutN; ++j) {
        r.start[static_cast<std::size_t>(j)] = j;
      }
    }
    for (std::int32_t j = kCutN - 200; j <= kCutN; ++j) {
      r.start[static_cast<std::size_t>(j)] = j;
    }
    r.end = r.start;
    for (std::int32_t k = 0; k < kCutDigits; ++k) {
      r.digits += DigitChars[DigitStep(r.end.data(), kCutN)];
    }
    return r;
  }();
  return reference;
}

TEST_P(DivisionCutSlow, DigitStepsMatchPlainStepsPastEveryFloatDivision) {
  const DigitKernel& kernel = *GetParam();
  if (!kernel.runs()) {
    GTEST_SKIP() << kernel.name << " does not run here: " << kernel.missing();
  }
  const CutReference& expected = Reference();
  RemainderArray actual = expected.start;
  std::string digits(kCutDigits, '?');
  RunDigitSteps(kernel, actual.data(), kCutN, digits.data(), 0, kCutDigits);
  EXPECT_EQ(testing::FirstDifference(expected.digits, digits), "") << kernel.name << ": digits";
  EXPECT_EQ(testing::FirstDifference(expected.end, actual), "") << kernel.name << ": array";
}

INSTANTIATE_TEST_SUITE_P(Kernels, DivisionCutSlow, ::testing::ValuesIn(testing::AllDigitKernels()),
                         testing::KernelName);

}  // namespace
}  // namespace vellomar
