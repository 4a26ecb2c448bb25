/*
 * Holds the ways of computing the digits of e to one observable contract: the text, the final
 * remainder array, the progress notifications and the failures. AllPaths lists the reference, the
 * default entry point and the compiled kernels; the Engine fixture runs its cases on each of them
 * through a function pointer. The caller owns the array, which the engine sizes, fills and updates
 * in place, so tests can inspect it during a notification, after the return or after an exception.
 * Memory exhaustion, the exact term bound and streaming are tested on the library's functions
 * directly.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "runtime/Exceptions.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using testing::ExpectedEText;

const ProgressReceiver kNoProgress = [](std::int32_t) {};

// Each engine path must give the same observable result; later paths register here.
struct EnginePath {
  const char* name;
  std::string (*compute)(std::int32_t, RemainderArray&, const ProgressReceiver&);
  // Null for a path not tied to one kernel; SetUp then never skips it.
  const DigitKernel* kernel = nullptr;  // the compiled kernel the path runs on, if it is one
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const EnginePath& path, std::ostream* out) {
  *out << path.name;
}

// ComputeEDigits on the i-th compiled kernel, for the first kMaxKernels of them.
constexpr std::size_t kMaxKernels = 8;

// EnginePath holds a plain function pointer, which cannot capture a kernel, so the index is a
// template argument and each kernel gets a function of its own.
template <std::size_t I>
std::string ComputeOnKernel(std::int32_t count, RemainderArray& array, const ProgressReceiver& progress) {
  return ComputeEDigitsWith(DigitKernels()[I], count, array, progress);
}

template <std::size_t... I>
std::vector<EnginePath> KernelPaths(std::index_sequence<I...>) {
  std::vector<EnginePath> paths;
  ((I < DigitKernels().size()
        ? paths.push_back({DigitKernels()[I].name, &ComputeOnKernel<I>, &DigitKernels()[I]})
        : void()),
   ...);
  return paths;
}

std::vector<EnginePath> AllPaths() {
  std::vector<EnginePath> paths = {
      {"Reference", &ComputeEDigitsReference},
      {"ComputeEDigits", &ComputeEDigits},
  };
  for (const EnginePath& path : KernelPaths(std::make_index_sequence<kMaxKernels>())) {
    paths.push_back(path);
  }
  return paths;
}

// Built during static initialization, so DigitKernels() must already work before main.
const std::vector<EnginePath> kPaths = AllPaths();

class Engine : public ::testing::TestWithParam<EnginePath> {
 protected:
  void SetUp() override {
    // A kernel this processor cannot run is skipped rather than failed; calling it could execute
    // unsupported instructions.
    if (GetParam().kernel != nullptr && !GetParam().kernel->runs()) {
      GTEST_SKIP() << GetParam().name << " does not run here: no " << GetParam().kernel->missing();
    }
  }
  std::string Compute(std::int32_t count, RemainderArray& array,
                      const ProgressReceiver& progress = kNoProgress) const {
    return GetParam().compute(count, array, progress);
  }
};

// Guards the fixed kMaxKernels: with nine kernels KernelPaths would drop the last, leaving 10
// paths where 11 are expected. Raise the constant when this fails.
TEST(EnginePaths, EveryCompiledKernelIsAPath) {
  EXPECT_LE(DigitKernels().size(), kMaxKernels) << "KernelPaths covers only the first few kernels";
  EXPECT_EQ(kPaths.size(), 2 + DigitKernels().size());
}

std::string PathName(const ::testing::TestParamInfo<EnginePath>& info) {
  return std::string(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Paths, Engine, ::testing::ValuesIn(kPaths), PathName);

// Entry j must lie in 0..j, the range of a remainder on division by j + 1, and entry 0 stays 0. A
// failed ASSERT here leaves this helper but not the calling test.
void ExpectInvariant(const RemainderArray& a) {
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a[0], 0);
  for (std::size_t j = 1; j < a.size(); ++j) {
    ASSERT_GE(a[j], 0) << "entry " << j;
    ASSERT_LE(a[j], static_cast<std::int32_t>(j)) << "entry " << j;
  }
}

TEST_P(Engine, NoDigitsForZeroAndNegativeCounts) {
  for (const std::int32_t count : {0, -1, -2000, INT32_MIN}) {
    RemainderArray array;
    int notifications = 0;
    EXPECT_EQ(Compute(count, array, [&](std::int32_t) { ++notifications; }), "2,") << "count " << count;
    // Even without digits the array is set up, for two terms: entry 0 is 0 and the others hold the
    // starting value 1.
    EXPECT_EQ(array, (RemainderArray{0, 1, 1})) << "count " << count;
    EXPECT_EQ(notifications, 0) << "count " << count;
  }
}

TEST_P(Engine, ShortCountsGiveTheKnownDigits) {
  struct Row {
    std::int32_t count;
    const char* text;
  };
  for (const Row row : {Row{1, "2,7"}, Row{3, "2,718"}, Row{10, "2,7182818284"}, Row{12, "2,718281828459"},
                        Row{50, "2,71828182845904523536028747135266249775724709369995"}}) {
    RemainderArray array;
    EXPECT_EQ(Compute(row.count, array), row.text) << "count " << row.count;
    // One entry per series term, plus entry 0.
    EXPECT_EQ(array.size(), static_cast<std::size_t>(CountSeriesTerms(row.count)) + 1);
    ExpectInvariant(array);
  }
}

// Consecutive counts leave every possible remainder after the kernels' groups of 80 digits; 1000,
// for example, is 12 groups and a tail of 40.
TEST_P(Engine, EveryCountUpToOneThousandMatchesTheReferenceDigits) {
  for (std::int32_t count = 1; count <= 1000; ++count) {
    RemainderArray array;
    const std::string text = Compute(count, array);
    // ASSERT stops at the first wrong count, since a broken path could otherwise print hundreds of
    // long mismatches.
    ASSERT_EQ(text, ExpectedEText(count)) << "count " << count;
  }
}

TEST_P(Engine, TenThousandDigits) {
  RemainderArray array;
  const std::string text = Compute(10000, array);
  // The 10000 decimals and the leading "2,".
  EXPECT_EQ(text.size(), 10002u);
  EXPECT_EQ(text, ExpectedEText(10000));
  EXPECT_EQ(array.size(), 3250u);
  ExpectInvariant(array);
}

// Minutes under the sanitizers, whose runs leave it out; the shorter cases run every path there.
class EngineVerySlow : public Engine {};

INSTANTIATE_TEST_SUITE_P(Paths, EngineVerySlow, ::testing::ValuesIn(kPaths), PathName);

TEST_P(EngineVerySlow, HundredThousandDigits) {
  RemainderArray array;
  const std::string text = Compute(100000, array);
  EXPECT_EQ(text, ExpectedEText(100000));
  // That is 25206 terms and entry 0; a change in how terms are counted shows up here even if the
  // digits stay right.
  EXPECT_EQ(array.size(), 25207u);
  ExpectInvariant(array);
}

struct NotificationRow {
  std::int32_t count;
  std::vector<std::int32_t> notifications;
  // True for 2000 and 10000, which end on a multiple of 2000. Count 2001 takes one more digit step
  // after its notification, so the array has moved on by the time it is returned.
  bool lastAfterFinalDigit;  // the last notification sees the array as it is returned
};

TEST_P(Engine, NotifiesAfterEveryTwoThousandthDigit) {
  for (const NotificationRow& row : {NotificationRow{1999, {}, false}, NotificationRow{2000, {2000}, true},
                                     NotificationRow{2001, {2000}, false},
                                     NotificationRow{10000, {2000, 4000, 6000, 8000, 10000}, true}}) {
    RemainderArray array;
    std::vector<std::int32_t> seen;
    RemainderArray lastSnapshot;
    const std::string text = Compute(row.count, array, [&](std::int32_t k) {
      seen.push_back(k);
      // A copy is needed, because the engine goes on changing the array after the receiver
      // returns.
      lastSnapshot = array;
      ExpectInvariant(array);
    });
    EXPECT_EQ(seen, row.notifications) << "count " << row.count;
    EXPECT_EQ(text, ExpectedEText(row.count)) << "count " << row.count;
    // Count 1999 sends no notification and so has no snapshot to compare.
    if (!row.notifications.empty()) {
      EXPECT_EQ(lastSnapshot == array, row.lastAfterFinalDigit) << "count " << row.count;
    }
  }
}

TEST_P(Engine, NotificationSeesTheStateAfterItsDigit) {
  // The array at the notification for 2000 must be the array a 2000-digit run returns with the same n.
  // Count 2001 has n = 809, so compare against 2000 plain digit steps on 809 terms.
  RemainderArray expected(810, 1);
  // Same starting state as the engine's: 0 in entry 0 and 1 in the 809 others.
  expected[0] = 0;
  for (int k = 0; k < 2000; ++k) {
    // The digit is dropped, as just the array's state matters here. A kernel that had worked ahead
    // past digit 2000 before notifying would differ from it.
    DigitStep(expected.data(), 809);
  }
  RemainderArray array;
  RemainderArray atNotification;
  Compute(2001, array, [&](std::int32_t) { atNotification = array; });
  EXPECT_EQ(atNotification, expected);
}

// The same path is entered again while the outer run waits in its receiver, so any working storage
// shared between calls would corrupt one of the two. Both texts are checked, and the outer array
// is compared with that of an undisturbed run.
TEST_P(Engine, NestedCallFromTheReceiverLeavesTheOuterCallUnaffected) {
  RemainderArray outerArray;
  std::string nestedText;
  RemainderArray nestedArray;
  const std::string outer = Compute(6000, outerArray, [&](std::int32_t k) {
    // Nests once; the notifications at 4000 and 6000 do nothing.
    if (k == 2000) {
      nestedText = Compute(4000, nestedArray, [&](std::int32_t) {});
    }
  });
  EXPECT_EQ(nestedText, ExpectedEText(4000));
  EXPECT_EQ(outer, ExpectedEText(6000));
  RemainderArray plainArray;
  Compute(6000, plainArray);
  EXPECT_EQ(outerArray, plainArray);
}

TEST_P(Engine, ExceptionFromTheReceiverPassesThroughUnchanged) {
  // Not derived from std::exception, so an engine that caught and wrapped only standard exceptions
  // would not be mistaken for one that lets everything through.
  struct Stop {
    std::int32_t at;
  };
  RemainderArray array;
  try {
    Compute(5000, array, [](std::int32_t k) {
      // The notification at 2000 passes first, so the throw comes in the middle of a run, with
      // 1000 digits still to do.
      if (k == 4000) {
        throw Stop{k};
      }
    });
    FAIL() << "the receiver's exception did not arrive";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.at, 4000);
  }
  // The array is left sized and filled for the caller to empty.
  EXPECT_EQ(array.size(), static_cast<std::size_t>(CountSeriesTerms(5000)) + 1);
  ExpectInvariant(array);
}

TEST_P(Engine, CountsBeyondTheTermBoundAreRefusedBeforeAnyAllocation) {
  // The first count past the bound, one a little further on, and the largest a 32-bit count can
  // hold.
  for (const std::int32_t count : {1696004274, 1696010000, INT32_MAX}) {
    RemainderArray array;
    int notifications = 0;
    const auto start = std::chrono::steady_clock::now();
    try {
      Compute(count, array, [&](std::int32_t) { ++notifications; });
      FAIL() << "count " << count << " was accepted";
    } catch (const EOutOfMemory& e) {
      EXPECT_EQ(e.Message(), "Out of memory");
    }
    // The time is printed for the reader and not asserted. The empty array and the missing
    // notifications are what show an early refusal.
    std::cout << "count " << count << " refused after "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(notifications, 0);
  }
}

// Runs a computation in a child whose address space is capped, so that an allocation really fails.
void ExpectOutOfMemoryUnderLimit(std::int32_t count, rlim_t extraBytes, bool arrayAllocated) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Returns from this helper alone, which is enough because its callers do nothing after the call.
  GTEST_SKIP() << "the sanitizer reserves more address space than the cap allows";
#endif
  // The statement runs in a child process, so the lowered limit does not touch the other tests.
  // Its exit code tells what happened: 0 as expected, 3 the current size could not be read, 4 a
  // notification arrived although an allocation should have failed, 5 the array was in the wrong
  // state, 6 the computation returned normally. The cap is the child's present address space plus
  // extraBytes.
  EXPECT_EXIT(
      {
        // Reserve the term count's own work first; only the engine's two allocations should hit the cap.
        const std::int32_t n = CountSeriesTerms(count);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
          std::exit(3);
        }
        std::fclose(statm);
        limit.rlim_cur = pages * 4096ul + extraBytes;
        setrlimit(RLIMIT_AS, &limit);
        RemainderArray array;
        try {
          ComputeEDigits(count, array, [](std::int32_t) { std::exit(4); });
        } catch (const EOutOfMemory&) {
          // Samples the starting state at both ends instead of scanning tens of millions of
          // entries.
          const bool sized = array.size() == static_cast<std::size_t>(n) + 1 && array[0] == 0 &&
                             array[1] == 1 && array[static_cast<std::size_t>(n)] == 1;
          // The array must be either fully set up or empty, and the one the caller expects; a
          // partly prepared array fails both ways.
          std::exit(arrayAllocated == sized && (sized || array.empty()) ? 0 : 5);
        }
        std::exit(6);
      },
      ::testing::ExitedWithCode(0), "");
}

// The cap leaves 250 MiB, about 262 MB: the 178 MB array fits, and the 84 MB then left cannot hold
// the text.
TEST(EngineOutOfMemorySlow, TextAllocationFailureLeavesTheArraySizedAndFilled) {
  // 300 million digits need about 44.6 million terms: a 178 MB array and a 300 MB text.
  ExpectOutOfMemoryUnderLimit(300000000, 250ull << 20, true);
}

// With 100 MiB, about 105 MB, the array itself does not fit. The two cases together rely on the
// array being allocated before the text.
TEST(EngineOutOfMemorySlow, ArrayAllocationFailureLeavesTheArrayEmpty) {
  ExpectOutOfMemoryUnderLimit(300000000, 100ull << 20, false);
}

// The accepted side is checked through the term count alone, as running it would mean computing
// 1.7 billion digits.
TEST(EngineTermBoundSlow, FirstCountPastTheBoundIsRefusedAndTheOneBeforeIsNot) {
  // The exact boundary: 1696004273 digits need exactly MaxTermCount terms, one more digit needs one more.
  EXPECT_EQ(CountSeriesTerms(1696004273), MaxTermCount);
  RemainderArray array;
  EXPECT_THROW(ComputeEDigits(1696004274, array, kNoProgress), EOutOfMemory);
  EXPECT_TRUE(array.empty());
}

TEST(EngineStreamed, HandsOutEachFinishedPrefixAtItsNotification) {
  // 7001 ends between notifications and leaves digits after the last one.
  RemainderArray array;
  std::vector<std::int32_t> notified;
  std::vector<std::string> prefixes;
  const std::string text =
      ComputeEDigitsStreamed(7001, array, [&](std::int32_t done, std::string_view soFar) {
        notified.push_back(done);
        // Copies the characters out of the view, so the later comparison does not depend on the
        // engine's buffer staying as it was.
        prefixes.emplace_back(soFar);
      });
  EXPECT_EQ(text, ExpectedEText(7001));
  EXPECT_EQ(notified, (std::vector<std::int32_t>{2000, 4000, 6000}));
  // A prefix includes the leading "2,", so the one at 2000 has 2002 characters.
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    EXPECT_TRUE(prefixes[i] == ExpectedEText(notified[i]))
        << "at " << notified[i] << ": " << prefixes[i].size();
  }
}

}  // namespace
}  // namespace vellomar
