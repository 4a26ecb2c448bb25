/*
 * Checks that the text handed out at each notification is exactly the reference text for that many
 * digits, and that the returned text is right too. StreamingPaths wraps each engine entry in one
 * call signature, so a single test body serves them all. A path tied to a kernel this machine
 * cannot run is skipped in SetUp.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "engine/EDigitsPipeline.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using testing::ExpectedEText;

// An engine path that hands out the text so far: what `--stream` writes and a window may show.
struct StreamingPath {
  std::string name;
  const DigitKernel* kernel;  // the kernel it needs, if one
  std::function<std::string(std::int32_t, RemainderArray&, const DigitsReceiver&)> compute;
};

// GoogleTest finds this overload by argument lookup and shows the path's name instead of the
// object's raw bytes.
void PrintTo(const StreamingPath& path, std::ostream* out) {
  *out << path.name;
}

std::vector<StreamingPath> StreamingPaths() {
  std::vector<StreamingPath> paths = {{"Streamed", nullptr, &ComputeEDigitsStreamed}};
  for (const int threads : {1, 2, 8}) {
    paths.push_back({"ParallelOn" + std::to_string(threads) + "Threads", nullptr,
                     [threads](std::int32_t count, RemainderArray& array, const DigitsReceiver& digits) {
                       return ComputeEDigitsParallel(count, array, threads, digits);
                     }});
  }
  for (const DigitKernel& kernel : DigitKernels()) {
    // The stored pointer and the captured reference are used long after this loop, so
    // DigitKernels() must refer to kernels that outlive the tests.
    paths.push_back({std::string("StreamedOn") + kernel.name, &kernel,
                     [&kernel](std::int32_t count, RemainderArray& array, const DigitsReceiver& digits) {
                       return ComputeEDigitsStreamedWith(kernel, count, array, digits);
                     }});
    // Cells of any length, so that even this count runs on every thread.
    paths.push_back({std::string("PipelinedOn") + kernel.name + "On3Threads", &kernel,
                     [&kernel](std::int32_t count, RemainderArray& array, const DigitsReceiver& digits) {
                       return ComputeEDigitsPipelined(kernel, count, array, 3, 1, 1, digits, &pthread_create);
                     }});
  }
  return paths;
}

class ProgressText : public ::testing::TestWithParam<StreamingPath> {
 protected:
  void SetUp() override {
    // A null kernel marks a path that needs no particular one, so it is never skipped here.
    if (GetParam().kernel != nullptr && !GetParam().kernel->runs()) {
      GTEST_SKIP() << GetParam().kernel->name << " does not run here: no " << GetParam().kernel->missing();
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, ProgressText, ::testing::ValuesIn(StreamingPaths()),
                         [](const auto& info) { return info.param.name; });

TEST_P(ProgressText, EveryNotificationHandsOutExactlyTheReferencePrefix) {
  // Past kMinParallelCount, so that the parallel entry runs its threads; it ends between notifications.
  constexpr std::int32_t kCount = 6007;
  RemainderArray array;
  std::vector<std::int32_t> notified;
  const std::string text = GetParam().compute(kCount, array, [&](std::int32_t done, std::string_view soFar) {
    notified.push_back(done);
    const std::string expected = ExpectedEText(done);
    // A plain comparison keeps a failure short: it prints sizes and the last eight characters, not
    // thousands of digits. The length check stops size() - 8 from wrapping around on a shorter
    // text, which would make substr throw.
    EXPECT_TRUE(soFar == expected) << GetParam().name << " at " << done << ": " << soFar.size()
                                   << " characters, expected " << expected.size() << "; ends \""
                                   << soFar.substr(soFar.size() < 8 ? 0 : soFar.size() - 8)
                                   << "\", expected \"" << expected.substr(expected.size() - 8) << "\"";
  });
  // 6007 digits pass three multiples of 2000; the last seven arrive only in the returned text.
  EXPECT_EQ(notified, (std::vector<std::int32_t>{2000, 4000, 6000})) << GetParam().name;
  EXPECT_TRUE(text == ExpectedEText(kCount)) << GetParam().name << ": the whole text";
}

}  // namespace
}  // namespace vellomar
