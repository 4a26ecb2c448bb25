#pragma once

// What one engine call shows to its caller: the text, the array at return, and every notification with
// the array as the receiver saw it. Fast paths are compared with the reference through these.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"

namespace vellomar::testing {

struct RecordedRun {
  std::string text;
  RemainderArray array;
  std::vector<std::int32_t> notified;
  std::vector<RemainderArray> snapshots;  // the array inside the receiver, one per notification
};

// Runs compute(count, array, receiver) and records it; onNotification runs inside the receiver afterwards.
template <class Compute, class OnNotification>
RecordedRun Record(Compute compute, std::int32_t count, OnNotification onNotification) {
  RecordedRun run;
  run.text = compute(count, run.array, [&](std::int32_t k) {
    run.notified.push_back(k);
    run.snapshots.push_back(run.array);
    onNotification(k);
  });
  return run;
}

template <class Compute>
RecordedRun Record(Compute compute, std::int32_t count) {
  return Record(compute, count, [](std::int32_t) {});
}

inline auto OnKernel(const DigitKernel& kernel) {
  return [&kernel](std::int32_t count, RemainderArray& array, const ProgressReceiver& progress) {
    return ComputeEDigitsWith(kernel, count, array, progress);
  };
}

// The first difference of two arrays, or "" when they are equal.
inline std::string FirstDifference(const RemainderArray& expected, const RemainderArray& actual) {
  if (expected.size() != actual.size()) {
    return "size " + std::to_string(expected.size()) + " expected, got " + std::to_string(actual.size());
  }
  for (std::size_t j = 0; j < expected.size(); ++j) {
    if (expected[j] != actual[j]) {
      return "a[" + std::to_string(j) + "] = " + std::to_string(expected[j]) + " expected, got " +
             std::to_string(actual[j]);
    }
  }
  return "";
}

inline std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) {
    return "";
  }
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
    ++i;
  }
  return "lengths " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
         ", first difference at character " + std::to_string(i) + ": '" +
         (i < expected.size() ? expected.substr(i, 1) : "") + "' expected, got '" +
         (i < actual.size() ? actual.substr(i, 1) : "") + "'";
}

// The same text, array at return and notifications; label names the case (path and count). The arrays
// inside the receiver are not compared: a pipelined run fills the array only at its end.
inline void ExpectSameResult(const RecordedRun& expected, const RecordedRun& actual,
                             const std::string& label) {
  EXPECT_EQ(FirstDifference(expected.text, actual.text), "") << label << ": text";
  EXPECT_EQ(FirstDifference(expected.array, actual.array), "") << label << ": array at return";
  EXPECT_EQ(expected.notified, actual.notified) << label << ": notifications";
}

// Everything the caller sees must be the same, the arrays inside the receiver included.
inline void ExpectSameRun(const RecordedRun& expected, const RecordedRun& actual, const std::string& label) {
  ExpectSameResult(expected, actual, label);
  if (expected.notified != actual.notified) {
    return;
  }
  for (std::size_t i = 0; i < expected.snapshots.size(); ++i) {
    EXPECT_EQ(FirstDifference(expected.snapshots[i], actual.snapshots[i]), "")
        << label << ": array at the notification for " << expected.notified[i];
  }
}

inline std::vector<const DigitKernel*> AllDigitKernels() {
  std::vector<const DigitKernel*> kernels;
  for (const DigitKernel& kernel : DigitKernels()) {
    kernels.push_back(&kernel);
  }
  return kernels;
}

// The test name of a case on one kernel: the kernel's name.
inline std::string KernelName(const ::testing::TestParamInfo<const DigitKernel*>& info) {
  return info.param->name;
}

}  // namespace vellomar::testing

namespace vellomar {

// Parameterised test names show the kernel rather than its address, which changes with every build.
inline void PrintTo(const DigitKernel* kernel, std::ostream* os) {
  *os << kernel->name;
}

}  // namespace vellomar
