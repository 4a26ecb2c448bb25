#include <gtest/gtest.h>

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
constexpr std::int32_t kNarrowLimit = 1 << 17;
static_assert(10 * kLargestDivisor - 1 == 2147483639, "the largest dividend, 10*j + 9 for j = MaxTermCount");

class Kernel : public ::testing::TestWithParam<const DigitKernel*> {
 protected:
  void SetUp() override {
    if (!GetParam()->runs()) {
      GTEST_SKIP() << GetParam()->name << " does not run on this processor";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, Kernel, ::testing::ValuesIn(testing::AllDigitKernels()),
                         [](const auto& info) { return std::string(info.param->name); });

struct Division {
  std::int32_t x;
  std::int32_t d;
};

// Divides every pair with the kernel and compares with the exact integer division; prints the first few
// differences.
void ExpectExactDivisions(const DigitKernel& kernel, const std::vector<Division>& pairs, bool wide) {
  std::vector<std::int32_t> x;
  std::vector<std::int32_t> d;
  for (const Division& pair : pairs) {
    x.push_back(pair.x);
    d.push_back(pair.d);
  }
  std::vector<std::int32_t> q(pairs.size(), -1);
  std::vector<std::int32_t> r(pairs.size(), -1);
  kernel.divide(x.data(), d.data(), q.data(), r.data(), pairs.size(), wide);
  int reported = 0;
  for (std::size_t i = 0; i < pairs.size() && reported < 10; ++i) {
    if (q[i] != x[i] / d[i] || r[i] != x[i] % d[i]) {
      ADD_FAILURE() << (wide ? "wide" : "narrow") << " division " << x[i] << " / " << d[i] << ": expected "
                    << x[i] / d[i] << " rest " << x[i] % d[i] << ", got " << q[i] << " rest " << r[i];
      ++reported;
    }
  }
}

// Every quotient 0..9 with the smallest and the largest remainders, up to x = 10*d - 1 = 10*j + 9.
void AddExtremeDividends(std::vector<Division>& pairs, std::int32_t d) {
  for (std::int32_t q = 0; q <= 9; ++q) {
    for (const std::int32_t r : {0, 1, 2, d - 3, d - 2, d - 1}) {
      if (r >= 0 && r < d) {
        pairs.push_back({q * d + r, d});
      }
    }
  }
}

TEST_P(Kernel, WideDivisionIsExactUpToTheLargestDivisor) {
  const std::uint32_t seed = 20261218;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<Division> pairs;
  // Small divisors, the float precision edges around 2^24, and the top of the range.
  for (std::int32_t d = 1; d <= 4096; ++d) {
    AddExtremeDividends(pairs, d);
  }
  for (std::int32_t d = (1 << 24) - 64; d <= (1 << 24) + 64; ++d) {
    AddExtremeDividends(pairs, d);
  }
  for (std::int32_t d = kLargestDivisor - 4096; d <= kLargestDivisor; ++d) {
    AddExtremeDividends(pairs, d);
  }
  std::uniform_int_distribution<std::int32_t> divisor(1, kLargestDivisor);
  for (int i = 0; i < 200000; ++i) {
    const std::int32_t d = divisor(random);
    AddExtremeDividends(pairs, d);
    pairs.push_back({std::uniform_int_distribution<std::int32_t>(0, 10 * d - 1)(random), d});
  }
  ExpectExactDivisions(*GetParam(), pairs, true);
}

TEST_P(Kernel, NarrowDivisionIsExactForEveryDivisorUpToItsLimit) {
  std::vector<Division> pairs;
  for (std::int32_t d = 1; d <= kNarrowLimit; ++d) {
    AddExtremeDividends(pairs, d);
  }
  ExpectExactDivisions(*GetParam(), pairs, false);
}

struct GroupCase {
  std::int32_t n;
  int vectors;
  bool wide;
};

std::string Describe(const GroupCase& c) {
  return "n " + std::to_string(c.n) + ", " + std::to_string(8 * c.vectors) + " digits, " +
         (c.wide ? "wide" : "narrow") + " division";
}

// One kernel group against the same number of plain digit steps, from the same array.
void ExpectGroupMatchesDigitSteps(const DigitKernel& kernel, const GroupCase& c,
                                  const RemainderArray& start) {
  RemainderArray expected = start;
  std::string expectedDigits;
  for (int k = 0; k < 8 * c.vectors; ++k) {
    expectedDigits += DigitChars[DigitStep(expected.data(), c.n)];
  }
  RemainderArray actual = start;
  std::string actualDigits(static_cast<std::size_t>(8 * c.vectors), '?');
  kernel.group(actual.data(), c.n, c.vectors, actualDigits.data(), DigitChars, c.wide);
  EXPECT_EQ(actualDigits, expectedDigits) << Describe(c);
  for (std::size_t j = 0; j < expected.size(); ++j) {
    if (actual[j] != expected[j]) {
      ADD_FAILURE() << Describe(c) << ": first difference at a[" << j << "]: expected " << expected[j]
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
  const std::int32_t counts[] = {2,  3,  4,  7,  8,  9,  15, 16, 17, 23,  24,  25,  39,  40,
                                 41, 63, 64, 65, 78, 79, 80, 81, 82, 100, 161, 450, 1001};
  for (const bool wide : {false, true}) {
    for (int vectors = 1; vectors <= 10; ++vectors) {
      for (const std::int32_t n : counts) {
        // A random state, and the state that forms the largest dividends 10*j + carry.
        RemainderArray state(static_cast<std::size_t>(n) + 1, 0);
        for (std::int32_t j = 1; j <= n; ++j) {
          state[static_cast<std::size_t>(j)] = std::uniform_int_distribution<std::int32_t>(0, j)(random);
        }
        ExpectGroupMatchesDigitSteps(*GetParam(), {n, vectors, wide}, state);
        for (std::int32_t j = 1; j <= n; ++j) {
          state[static_cast<std::size_t>(j)] = j;
        }
        ExpectGroupMatchesDigitSteps(*GetParam(), {n, vectors, wide}, state);
      }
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
