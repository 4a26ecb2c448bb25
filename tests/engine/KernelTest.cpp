#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "tests/engine/RecordedRun.h"

namespace vellomar {
namespace {

constexpr std::int32_t kLargestDivisor = MaxTermCount + 1;  // 214748364
static_assert(10 * kLargestDivisor - 1 == 2147483639, "the largest dividend, 10*j + 9 for j = MaxTermCount");

class Kernel : public ::testing::TestWithParam<const DigitKernel*> {
 protected:
  void SetUp() override {
    if (!GetParam()->runs()) {
      GTEST_SKIP() << GetParam()->name << " does not run here: no " << GetParam()->missing();
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, Kernel, ::testing::ValuesIn(testing::AllDigitKernels()),
                         testing::KernelName);

// The sweeps that take seconds per kernel: the slow test set.
class KernelSlow : public Kernel {};

INSTANTIATE_TEST_SUITE_P(Kernels, KernelSlow, ::testing::ValuesIn(testing::AllDigitKernels()),
                         testing::KernelName);

const char* Name(KernelDivision division) {
  switch (division) {
    case KernelDivision::kNarrow:
      return "narrow";
    case KernelDivision::kTowardZero:
      return "toward-zero";
    case KernelDivision::kBiased:
      return "biased";
    case KernelDivision::kCorrected:
      return "corrected";
    case KernelDivision::kDouble:
      return "double";
    case KernelDivision::kWide:
      return "wide";
  }
  return "?";
}

// Divides pairs with the kernel and compares each with the exact integer division; prints the first few
// differences. The pairs go to the kernel a batch at a time, checked when the batch is full and at the end:
// a batch stays in the cache, where millions of pairs at once made the test wait on memory, and most on a
// machine that runs other tests beside it.
class ExactDivisions {
 public:
  ExactDivisions(const DigitKernel& kernel, KernelDivision division) : kernel_(kernel), division_(division) {}
  ExactDivisions(const ExactDivisions&) = delete;
  ExactDivisions& operator=(const ExactDivisions&) = delete;
  ~ExactDivisions() { Check(); }

  void Add(std::int32_t x, std::int32_t d) {
    x_.push_back(x);
    d_.push_back(d);
    if (x_.size() == kBatch) {
      Check();
    }
  }

  // Every quotient 0..9 with the smallest and the largest remainders, up to x = 10*d - 1 = 10*j + 9. For the
  // float divisions this covers every dividend of d: their estimate is monotone in x, so a quotient that is
  // right at q*d and at q*d + d - 1 is right in between.
  void AddExtremeDividends(std::int32_t d) {
    for (std::int32_t q = 0; q <= 9; ++q) {
      for (const std::int32_t r : {0, 1, 2, d - 3, d - 2, d - 1}) {
        if (r >= 0 && r < d) {
          Add(q * d + r, d);
        }
      }
    }
  }

 private:
  static constexpr std::size_t kBatch = std::size_t{1} << 14;

  void Check() {
    if (x_.empty()) {
      return;
    }
    q_.assign(x_.size(), -1);
    r_.assign(x_.size(), -1);
    kernel_.divide(x_.data(), d_.data(), q_.data(), r_.data(), x_.size(), division_);
    for (std::size_t i = 0; i < x_.size() && reported_ < 10; ++i) {
      if (q_[i] != x_[i] / d_[i] || r_[i] != x_[i] % d_[i]) {
        ADD_FAILURE() << Name(division_) << " division " << x_[i] << " / " << d_[i] << ": expected "
                      << x_[i] / d_[i] << " rest " << x_[i] % d_[i] << ", got " << q_[i] << " rest " << r_[i];
        ++reported_;
      }
    }
    x_.clear();
    d_.clear();
  }

  const DigitKernel& kernel_;
  const KernelDivision division_;
  std::vector<std::int32_t> x_, d_, q_, r_;
  int reported_ = 0;
};

TEST_P(Kernel, WideDivisionIsExactUpToTheLargestDivisor) {
  const std::uint32_t seed = 20261218;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  ExactDivisions check(*GetParam(), KernelDivision::kWide);
  // Small divisors, the float precision edges around 2^24, and the top of the range.
  for (std::int32_t d = 1; d <= 4096; ++d) {
    check.AddExtremeDividends(d);
  }
  for (std::int32_t d = (1 << 24) - 64; d <= (1 << 24) + 64; ++d) {
    check.AddExtremeDividends(d);
  }
  for (std::int32_t d = kLargestDivisor - 4096; d <= kLargestDivisor; ++d) {
    check.AddExtremeDividends(d);
  }
  std::uniform_int_distribution<std::int32_t> divisor(1, kLargestDivisor);
  for (int i = 0; i < 200000; ++i) {
    const std::int32_t d = divisor(random);
    check.AddExtremeDividends(d);
    check.Add(std::uniform_int_distribution<std::int32_t>(0, 10 * d - 1)(random), d);
  }
}

// The float divisions hold in every rounding mode, not only in the one the program runs in.
struct RoundingMode {
  int mode;
  const char* name;
};

void PrintTo(const RoundingMode& mode, std::ostream* out) {
  *out << mode.name;
}

const RoundingMode kRoundingModes[] = {
    {FE_TONEAREST, "Nearest"}, {FE_UPWARD, "Up"}, {FE_DOWNWARD, "Down"}, {FE_TOWARDZERO, "TowardZero"}};

class FloatDivision : public ::testing::TestWithParam<std::tuple<const DigitKernel*, RoundingMode>> {
 protected:
  void SetUp() override {
    if (!Kernel().runs()) {
      GTEST_SKIP() << Kernel().name << " does not run here: no " << Kernel().missing();
    }
    saved_ = std::fegetround();
    ASSERT_EQ(std::fesetround(std::get<1>(GetParam()).mode), 0);
  }
  void TearDown() override { std::fesetround(saved_); }
  const DigitKernel& Kernel() const { return *std::get<0>(GetParam()); }

 private:
  int saved_ = FE_TONEAREST;
};

INSTANTIATE_TEST_SUITE_P(KernelsAndModes, FloatDivision,
                         ::testing::Combine(::testing::ValuesIn(testing::AllDigitKernels()),
                                            ::testing::ValuesIn(kRoundingModes)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)->name) + std::get<1>(info.param).name;
                         });

TEST_P(FloatDivision, NarrowDivisionIsExactForEveryDivisorUpToItsLimit) {
  ExactDivisions check(Kernel(), KernelDivision::kNarrow);
  for (std::int32_t d = 1; d <= Kernel().narrowDivisorLimit(); ++d) {
    check.AddExtremeDividends(d);
  }
}

// The toward-zero division's every divisor (1.2 million of them, with their extreme dividends) takes seconds.
class FloatDivisionSlow : public FloatDivision {};

INSTANTIATE_TEST_SUITE_P(KernelsAndModes, FloatDivisionSlow,
                         ::testing::Combine(::testing::ValuesIn(testing::AllDigitKernels()),
                                            ::testing::ValuesIn(kRoundingModes)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)->name) + std::get<1>(info.param).name;
                         });

TEST_P(FloatDivisionSlow, TowardZeroDivisionIsExactForEveryDivisorUpToItsLimit) {
  if (Kernel().towardZeroDivisorLimit() == 0) {
    GTEST_SKIP() << Kernel().name << " has no toward-zero division (it is the corrected one there)";
  }
  ExactDivisions check(Kernel(), KernelDivision::kTowardZero);
  const std::int32_t ranges[][2] = {{1, Kernel().towardZeroDivisorLimit()},
                                    {Kernel().towardZeroHighFirst(), Kernel().towardZeroHighLimit()}};
  for (const auto& [first, last] : ranges) {
    for (std::int32_t d = first; d > 0 && d <= last; ++d) {
      check.AddExtremeDividends(d);
    }
  }
}

// The biased division's every divisor, from 1 to the end of its second range (its first ends at 2^20, where
// the second starts): 1.5 million divisors with their extreme dividends.
TEST_P(FloatDivisionSlow, BiasedDivisionIsExactForEveryDivisorUpToItsLimit) {
  if (Kernel().biasedDivisorLimit() == 0) {
    GTEST_SKIP() << Kernel().name << " has no biased division (it is the corrected one there)";
  }
  ASSERT_EQ(Kernel().biasedDivisorLimit() + 1, Kernel().towardZeroHighFirst());
  ExactDivisions check(Kernel(), KernelDivision::kBiased);
  for (std::int32_t d = 1; d <= Kernel().biasedHighLimit(); ++d) {
    check.AddExtremeDividends(d);
  }
}

// The double division past every float one: the float limits, 2^24 and 2^31 / 10 where float and 32-bit
// integers run out, and the top of the range. Kernels without double lanes do the wide division here.
TEST_P(FloatDivision, DoubleDivisionIsExactUpToTheLargestDivisor) {
  const std::uint32_t seed = 2912;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  ExactDivisions check(Kernel(), KernelDivision::kDouble);
  for (std::int32_t d = 1; d <= 2048; ++d) {
    check.AddExtremeDividends(d);
  }
  for (const std::int32_t around : {kFloatDivisorLimit, 2000000, 1 << 24, kLargestDivisor - 2048}) {
    for (std::int32_t d = around - 2048; d <= around + 2048 && d <= kLargestDivisor; ++d) {
      check.AddExtremeDividends(d);
    }
  }
  std::uniform_int_distribution<std::int32_t> divisor(1, kLargestDivisor);
  for (int i = 0; i < 20000; ++i) {
    check.AddExtremeDividends(divisor(random));
  }
}

TEST_P(FloatDivisionSlow, CorrectedDivisionIsExactUpToItsLimit) {
  const std::uint32_t seed = 1812;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  ExactDivisions check(Kernel(), KernelDivision::kCorrected);
  // Small divisors, every divisor past the narrow limits, and the top of the range.
  for (std::int32_t d = 1; d <= 4096; ++d) {
    check.AddExtremeDividends(d);
  }
  for (std::int32_t d = (1 << 17) - 64; d <= (1 << 18) + 4096; ++d) {
    check.AddExtremeDividends(d);
  }
  for (std::int32_t d = kFloatDivisorLimit - 65536; d <= kFloatDivisorLimit; ++d) {
    check.AddExtremeDividends(d);
  }
  std::uniform_int_distribution<std::int32_t> divisor(1, kFloatDivisorLimit);
  for (int i = 0; i < 100000; ++i) {
    check.AddExtremeDividends(divisor(random));
  }
}

struct GroupCase {
  std::int32_t n;
  int vectors;
  KernelDivision from;
};

std::string Describe(const DigitKernel& kernel, const GroupCase& c) {
  return std::string(kernel.name) + ", n " + std::to_string(c.n) + ", " +
         std::to_string(kernel.lanes() * c.vectors) + " digits, from the " + Name(c.from) + " division";
}

// One kernel group against the same number of plain digit steps, from the same array.
void ExpectGroupMatchesDigitSteps(const DigitKernel& kernel, const GroupCase& c,
                                  const RemainderArray& start) {
  RemainderArray expected = start;
  std::string expectedDigits;
  const int digits = kernel.lanes() * c.vectors;
  for (int k = 0; k < digits; ++k) {
    expectedDigits += DigitChars[DigitStep(expected.data(), c.n)];
  }
  RemainderArray actual = start;
  std::string actualDigits(static_cast<std::size_t>(digits), '?');
  kernel.group(actual.data(), c.n, c.vectors, actualDigits.data(), DigitChars, c.from);
  EXPECT_EQ(actualDigits, expectedDigits) << Describe(kernel, c);
  for (std::size_t j = 0; j < expected.size(); ++j) {
    if (actual[j] != expected[j]) {
      ADD_FAILURE() << Describe(kernel, c) << ": first difference at a[" << j << "]: expected " << expected[j]
                    << ", got " << actual[j];
      break;
    }
  }
}

TEST_P(Kernel, GroupMatchesPlainDigitStepsOnEveryShape) {
  const std::uint32_t seed = 4711;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Term counts below, at and above the group sizes, so that the wavefront's start and end overlap in every
  // way, and a few larger ones.
  const std::int32_t counts[] = {2,  3,  4,  7,  8,  9,  15, 16, 17,  23,  24,  25,  39,  40,  41,
                                 63, 64, 65, 78, 79, 80, 81, 82, 100, 159, 160, 161, 450, 1001};
  for (const KernelDivision from :
       {KernelDivision::kNarrow, KernelDivision::kTowardZero, KernelDivision::kBiased,
        KernelDivision::kCorrected, KernelDivision::kDouble, KernelDivision::kWide}) {
    for (int vectors = 1; vectors <= GetParam()->maxVectors(); ++vectors) {
      for (const std::int32_t n : counts) {
        // A random state, and the state that forms the largest dividends 10*j + carry.
        RemainderArray state(static_cast<std::size_t>(n) + 1, 0);
        for (std::int32_t j = 1; j <= n; ++j) {
          state[static_cast<std::size_t>(j)] = std::uniform_int_distribution<std::int32_t>(0, j)(random);
        }
        ExpectGroupMatchesDigitSteps(*GetParam(), {n, vectors, from}, state);
        for (std::int32_t j = 1; j <= n; ++j) {
          state[static_cast<std::size_t>(j)] = j;
        }
        ExpectGroupMatchesDigitSteps(*GetParam(), {n, vectors, from}, state);
      }
    }
  }
}

TEST_P(KernelSlow, GroupMatchesPlainDigitStepsOnBothSidesOfEachDivisionLimit) {
  // The largest dividends 10*j + 9 at the term counts where the choice of division changes: the last n that
  // a division serves and the first that it does not.
  const std::int32_t narrow = GetParam()->narrowDivisorLimit();
  const std::int32_t towardZero = GetParam()->towardZeroDivisorLimit();
  const std::int32_t biased = GetParam()->biasedDivisorLimit();
  std::vector<std::int32_t> limits = {narrow - 1, narrow, kFloatDivisorLimit - 1, kFloatDivisorLimit};
  if (towardZero > 0) {
    limits.insert(limits.begin() + 2, {towardZero - 1, towardZero, biased - 1, biased});
  }
  for (const std::int32_t n : limits) {
    RemainderArray state(static_cast<std::size_t>(n) + 1, 0);
    for (std::int32_t j = 1; j <= n; ++j) {
      state[static_cast<std::size_t>(j)] = j;
    }
    for (const KernelDivision from : {KernelDivision::kNarrow, KernelDivision::kTowardZero,
                                      KernelDivision::kBiased, KernelDivision::kCorrected}) {
      ExpectGroupMatchesDigitSteps(*GetParam(), {n, 10, from}, state);
    }
  }
}

TEST(KernelChoice, TheFastestKernelRunsHereAndIsTheLastThatDoes) {
  const DigitKernel& fastest = FastestDigitKernel();
  EXPECT_TRUE(fastest.runs());
  bool after = false;
  for (const DigitKernel& kernel : DigitKernels()) {
    if (after) {
      EXPECT_FALSE(kernel.runs()) << kernel.name << " runs but comes after " << fastest.name;
    }
    after = after || &kernel == &fastest;
  }
  std::cout << "fastest kernel here: " << fastest.name << "\n";
}

}  // namespace
}  // namespace vellomar
