#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "engine/EDigitsPipeline.h"
#include "tests/engine/RecordedRun.h"

namespace vellomar {
namespace {

using testing::ExpectSameResult;
using testing::FirstDifference;
using testing::Record;
using testing::RecordedRun;

// Whether the thread tid has begun to exit: the kernel's PF_EXITING (0x4) in the flags, field 9 of its stat.
// A joined thread stays in /proc/self/task for a while after pthread_join has returned, and one that has not
// begun to exit is still running.
bool Exiting(const char* tid) {
  const std::string path = std::string("/proc/self/task/") + tid + "/stat";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    return true;  // gone meanwhile
  }
  char line[1024] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  const char* afterName = read ? std::strrchr(line, ')') : nullptr;
  unsigned flags = 0;
  return afterName != nullptr && std::sscanf(afterName + 1, " %*c %*d %*d %*d %*d %*d %u", &flags) == 1 &&
         (flags & 0x4u) != 0;
}

// The running threads of this process, from /proc/self/task. A sanitizer starts a helper thread of its own
// with the first thread, so a pipeline runs once before the first count.
int ThreadsNow() {
  static const bool warmedUp = [] {
    RemainderArray array;
    ComputeEDigitsPipelined(FastestDigitKernel(), 1000, array, 2, 1, [](std::int32_t) {});
    return true;
  }();
  (void)warmedUp;
  int threads = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) {
    return -1;
  }
  while (const dirent* entry = readdir(tasks)) {
    threads += entry->d_name[0] != '.' && !Exiting(entry->d_name) ? 1 : 0;
  }
  closedir(tasks);
  return threads;
}

// The threads of this process once those already joined have left /proc/self/task: the kernel clears a
// thread's id, which ends pthread_join, a moment before it removes the thread's entry, and under load that
// moment can be long. A thread that was never joined stays, so expected is only reached when none is left.
int ThreadsAfterJoins(int expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int threads = ThreadsNow();
  while (threads > expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    threads = ThreadsNow();
  }
  return threads;
}

// The pipeline on every compiled kernel, forced to as many threads as the term count allows and two cells
// per thread (one position per cell at the least), so that even the smallest counts run through it and the
// threads share cells.
class Pipelined : public ::testing::TestWithParam<std::tuple<const DigitKernel*, int>> {
 protected:
  void SetUp() override {
    if (!Kernel().runs()) {
      GTEST_SKIP() << Kernel().name << " does not run here: no " << Kernel().missing();
    }
  }
  const DigitKernel& Kernel() const { return *std::get<0>(GetParam()); }
  int Threads() const { return std::get<1>(GetParam()); }
  std::string Label(std::int32_t count) const {
    return std::string(Kernel().name) + " on " + std::to_string(Threads()) + " threads, count " +
           std::to_string(count);
  }
  RecordedRun Compute(
      std::int32_t count, const ProgressReceiver& extra = [](std::int32_t) {}) const {
    return Record(
        [this](std::int32_t c, RemainderArray& array, const ProgressReceiver& progress) {
          return ComputeEDigitsPipelined(Kernel(), c, array, Threads(), 1, 1, progress, &pthread_create);
        },
        count, extra);
  }
};

const auto kKernelsAndThreads =
    ::testing::Combine(::testing::ValuesIn(testing::AllDigitKernels()), ::testing::Values(1, 2, 3, 8));

std::string KernelAndThreadsName(const ::testing::TestParamInfo<Pipelined::ParamType>& info) {
  return std::string(std::get<0>(info.param)->name) + "On" + std::to_string(std::get<1>(info.param)) +
         "Threads";
}

INSTANTIATE_TEST_SUITE_P(KernelsAndThreads, Pipelined, kKernelsAndThreads, KernelAndThreadsName);

// The sweeps that take seconds per kernel and thread count, and minutes under the sanitizers, which leave
// them out: the slow test set.
class PipelinedVerySlow : public Pipelined {};

INSTANTIATE_TEST_SUITE_P(KernelsAndThreads, PipelinedVerySlow, kKernelsAndThreads, KernelAndThreadsName);

TEST_P(PipelinedVerySlow, EveryCountUpToTwoThousandOneHundredGivesTheTextAndArrayOfComputeEDigits) {
  // Term counts from 2 (more threads than positions) up to 809, every alignment of the count to the 80-digit
  // groups and to the 8-digit vectors of the last few digits, and the first notification.
  for (std::int32_t count = 0; count <= 2100; ++count) {
    ExpectSameResult(Record(&ComputeEDigits, count), Compute(count), Label(count));
  }
}

// The slow sweep's smallest counts, one and two groups of 80 digits on arrays of a hundred-odd positions cut
// among the threads: cheap enough for the fast set and for the sanitizer runs, which leave the sweep out.
TEST_P(Pipelined, CountsUpToTwoHundredGiveTheTextAndArrayOfComputeEDigits) {
  for (std::int32_t count = 0; count <= 200; ++count) {
    ExpectSameResult(Record(&ComputeEDigits, count), Compute(count), Label(count));
  }
}

TEST_P(Pipelined, NotifiesOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  const RecordedRun outcome =
      Compute(10001, [&](std::int32_t) { elsewhere |= std::this_thread::get_id() != caller; });
  EXPECT_EQ(outcome.notified, (std::vector<std::int32_t>{2000, 4000, 6000, 8000, 10000}));
  EXPECT_FALSE(elsewhere);
}

TEST_P(Pipelined, TheArrayChangesOnlyWhenEveryThreadHasEnded) {
  if (Threads() == 1) {
    GTEST_SKIP() << "one thread is ComputeEDigits, whose receiver sees the array after its digit";
  }
  // A receiver that reads the array races no thread (ThreadSanitizer would see it) and finds it as filled.
  RemainderArray initial(static_cast<std::size_t>(CountSeriesTerms(6000)) + 1, 1);
  initial[0] = 0;
  RemainderArray array;
  std::vector<RemainderArray> seen;
  const std::string text = ComputeEDigitsPipelined(
      Kernel(), 6000, array, Threads(), 1, 1, [&](std::int32_t) { seen.push_back(array); }, &pthread_create);
  ASSERT_EQ(seen.size(), 3u);
  for (const RemainderArray& snapshot : seen) {
    EXPECT_EQ(FirstDifference(initial, snapshot), "");
  }
  RemainderArray expected;
  EXPECT_EQ(text, ComputeEDigits(6000, expected, [](std::int32_t) {}));
  EXPECT_EQ(FirstDifference(expected, array), "");
}

TEST_P(Pipelined, ExceptionFromTheReceiverStopsEveryThreadAndReachesTheCaller) {
  struct Stop {
    std::int32_t at;
  };
  const int before = ThreadsNow();
  RemainderArray array;
  try {
    ComputeEDigitsPipelined(
        Kernel(), 20000, array, Threads(), 1, 1,
        [](std::int32_t k) {
          if (k == 4000) {
            throw Stop{k};
          }
        },
        &pthread_create);
    FAIL() << "the receiver's exception did not arrive";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.at, 4000);
  }
  EXPECT_EQ(ThreadsAfterJoins(before), before) << "a thread outlived the call";
}

// A kernel whose slice fails on its third call on a thread other than the caller's: the failure must reach
// the caller, and the caller's cells must not wait for carries that never come.
std::atomic<int> g_sliceCalls{0};
std::atomic<std::thread::id> g_caller{};

void FailingSlice(std::int32_t* a, std::int32_t n, char* out, const char* digitChars, KernelDivision from,
                  const SliceShape& shape) {
  if (std::this_thread::get_id() != g_caller.load() && g_sliceCalls.fetch_add(1) == 2) {
    throw std::runtime_error("slice failed");
  }
  FastestDigitKernel().slice(a, n, out, digitChars, from, shape);
}

TEST(PipelineFailure, AnExceptionOnAnotherThreadReachesTheCaller) {
  KernelEntries failingEntries = *FastestDigitKernel().entries;
  failingEntries.slice = &FailingSlice;
  const DigitKernel failing{"Failing", &failingEntries};
  for (const int threads : {2, 3, 8}) {
    g_sliceCalls = 0;
    g_caller = std::this_thread::get_id();
    const int before = ThreadsNow();
    RemainderArray array;
    EXPECT_THROW(ComputeEDigitsPipelined(
                     failing, 20000, array, threads, 1, 1, [](std::int32_t) {}, &pthread_create),
                 std::runtime_error)
        << threads << " threads";
    EXPECT_EQ(ThreadsAfterJoins(before), before) << threads << " threads: a thread outlived the call";
  }
}

// A system that refuses every thread start after the first g_allowedStarts, as a process limit or a pids
// cgroup does.
std::atomic<int> g_allowedStarts{0};

int RefusingStart(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument) {
  if (g_allowedStarts.fetch_sub(1) <= 0) {
    return EAGAIN;
  }
  return pthread_create(thread, attributes, run, argument);
}

TEST(PipelineThreadStart, RefusedThreadsLeaveFewerThreadsAndTheSameRun) {
  // From no thread at all (the one-thread engine) to one short of the eight asked for; 10001 digits leave
  // one digit after the last group and notify five times.
  const RecordedRun expected = Record(&ComputeEDigits, 10001);
  for (const auto& [allowed, used] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{3, 4}, std::pair{6, 7}}) {
    const std::string label = std::to_string(allowed) + " threads allowed";
    g_allowedStarts = allowed;
    const int before = ThreadsNow();
    int threadsUsed = 0;
    const RecordedRun actual = Record(
        [&threadsUsed](std::int32_t c, RemainderArray& array, const ProgressReceiver& progress) {
          return ComputeEDigitsPipelined(FastestDigitKernel(), c, array, 8, 1, 1, progress, &RefusingStart,
                                         &threadsUsed);
        },
        10001);
    ExpectSameResult(expected, actual, label);
    EXPECT_EQ(threadsUsed, used) << label;
    EXPECT_EQ(ThreadsAfterJoins(before), before) << label << ": a thread outlived the call";
  }
}

TEST(PipelineThreadStart, ThreadsStartedBeforeAFailureAreJoined) {
  // The receiver fails at the first notification with two of seven threads refused: the five that did start
  // must all be gone when the exception arrives.
  struct Stop {};
  g_allowedStarts = 5;
  const int before = ThreadsNow();
  RemainderArray array;
  EXPECT_THROW(
      ComputeEDigitsPipelined(
          FastestDigitKernel(), 20000, array, 8, 1, 1, [](std::int32_t) { throw Stop{}; }, &RefusingStart),
      Stop);
  EXPECT_EQ(ThreadsAfterJoins(before), before);
}

TEST(Parallel, OneThreadAndSmallCountsAreComputeEDigits) {
  // Below the crossover the public entry is the one-thread engine, array snapshots included.
  for (const auto& [count, threads] :
       {std::pair{0, 8}, std::pair{1999, 8}, std::pair{2001, 8}, std::pair{10000, 1}, std::pair{-5, 4}}) {
    const auto parallel = [threads = threads](std::int32_t c, RemainderArray& array,
                                              const ProgressReceiver& progress) {
      return ComputeEDigitsParallel(c, array, threads, progress);
    };
    testing::ExpectSameRun(testing::Record(&ComputeEDigits, count), testing::Record(parallel, count),
                           "count " + std::to_string(count) + " on " + std::to_string(threads) + " threads");
  }
}

TEST(Parallel, TenThousandDigitsOnOneTwoThreeAndEightThreads) {
  const RecordedRun expected = Record(&ComputeEDigits, 10000);
  for (const int threads : {1, 2, 3, 8}) {
    int threadsUsed = 0;
    const RecordedRun actual = Record(
        [threads, &threadsUsed](std::int32_t count, RemainderArray& array, const ProgressReceiver& progress) {
          return ComputeEDigitsParallel(count, array, threads, progress, &threadsUsed);
        },
        10000);
    ExpectSameResult(expected, actual, std::to_string(threads) + " threads");
    EXPECT_EQ(threadsUsed, threads);
  }
  int threadsUsed = 0;
  RemainderArray array;
  ComputeEDigitsParallel(
      3999, array, 8, [](std::int32_t) {}, &threadsUsed);
  EXPECT_EQ(threadsUsed, 1) << "below the crossover";
}

}  // namespace
}  // namespace vellomar
