// The built vellomar-cli as a real process under the limits of its start: closed descriptors, a CPU
// quota, an address-space limit and a stack limit.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliArguments.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using namespace process;
using testing::ExpectedEText;

TEST(CliProcessStartup, ClosedInputAndErrorAreOpenedOnDevNull) {
  // Closed standard input and error are /dev/null: the run succeeds, and its errors go nowhere; a file
  // opened meanwhile (the GMP check's, the terminal's) never takes their numbers.
  Watch watch;
  watch.stdinClosed = true;
  const Outcome noInput = RunCliProcess({"--verify", "50"}, Sink::kPipe, Sink::kPipe, watch);
  EXPECT_EQ(noInput.status, 0);
  EXPECT_TRUE(noInput.out == ExpectedEText(50) + "\n");
  EXPECT_EQ(noInput.err.substr(0, 20), "verified: 50 digits\n");
  const Outcome noError = RunCliProcess({"abc"}, Sink::kPipe, Sink::kClosed, watch);
  EXPECT_EQ(noError.status, 2);
  EXPECT_EQ(noError.out, "");
  const Outcome noErrorRun = RunCliProcess({"--verify", "50"}, Sink::kPipe, Sink::kClosed, watch);
  EXPECT_EQ(noErrorRun.status, 0);
  EXPECT_TRUE(noErrorRun.out == ExpectedEText(50) + "\n");
  // Without standard output as well the write error has nowhere to go, but the status still says it.
  const Outcome nothingOpen = RunCliProcess({"50"}, Sink::kClosed, Sink::kClosed, watch);
  EXPECT_EQ(nothingOpen.status, 1);
}

// A cgroup of its own with a CPU quota, made where this process may (root, cgroup v1's cpu hierarchy or v2
// with the cpu controller); removed again when done.
class QuotaCgroup {
 public:
  QuotaCgroup(int processors) {
    const std::string name = "vellomar-cli-test-" + std::to_string(::getpid());
    const std::string v1 = "/sys/fs/cgroup/cpu";
    if (std::ifstream(v1 + "/cpu.cfs_quota_us").good()) {
      path_ = v1 + "/" + name;
      if (::mkdir(path_.c_str(), 0755) != 0 || !Write("cpu.cfs_period_us", "100000") ||
          !Write("cpu.cfs_quota_us", std::to_string(processors * 100000))) {
        Remove();
      }
      return;
    }
    std::string controllers;
    std::getline(std::ifstream("/sys/fs/cgroup/cgroup.subtree_control"), controllers);
    if (controllers.find("cpu") != std::string::npos) {
      path_ = "/sys/fs/cgroup/" + name;
      if (::mkdir(path_.c_str(), 0755) != 0 ||
          !Write("cpu.max", std::to_string(processors * 100000) + " 100000")) {
        Remove();
      }
    }
  }
  ~QuotaCgroup() { Remove(); }
  QuotaCgroup(const QuotaCgroup&) = delete;
  QuotaCgroup& operator=(const QuotaCgroup&) = delete;

  // Empty where no such cgroup could be made.
  const std::string& Path() const { return path_; }

 private:
  bool Write(const std::string& file, const std::string& text) {
    std::ofstream out(path_ + "/" + file);
    out << text << std::flush;
    return out.good();
  }
  void Remove() {
    if (!path_.empty()) {
      ::rmdir(path_.c_str());
      path_.clear();
    }
  }
  std::string path_;
};

TEST(CliProcessStartup, DefaultThreadsFollowTheCgroupsCpuQuota) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  for (const int quota : {1, 2}) {
    if (CPU_COUNT(&set) <= quota) {
      GTEST_SKIP() << "needs more processors than the quota";
    }
    const QuotaCgroup cgroup(quota);
    if (cgroup.Path().empty()) {
      GTEST_SKIP() << "no cgroup with a CPU quota can be made here (needs root and the cpu controller)";
    }
    Watch watch;
    watch.launcher = {"/bin/sh", "-c", "echo $$ >" + cgroup.Path() + "/cgroup.procs && exec \"$0\" \"$@\""};
    const Outcome outcome = RunCliProcess({"-q", "--json", "40000"}, Sink::kPipe, Sink::kPipe, watch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.out == ExpectedEText(40000) + "\n");
    EXPECT_EQ(nlohmann::json::parse(outcome.err).at("threads"), quota) << outcome.err;
  }
}

// Runs the program with its address space limited to kilobytes (ulimit -v).
[[maybe_unused]] Outcome RunWithAddressSpace(int kilobytes, const std::vector<std::string>& args) {
  Watch watch;
  watch.launcher = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\""};
  return RunCliProcess(args, Sink::kPipe, Sink::kPipe, watch);
}

TEST(CliProcessSlow, VerifyOutOfMemoryIsTheOutOfMemoryLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit here leaves";
#else
  // The least address space in which a small run succeeds, found by bisection (it follows the build and the
  // libraries); then 1 MB more, which holds the engine's 200000 digits (about 0.5 MB) but not GMP's check
  // of them (about 2 MB).
  int fails = 1000;
  int runs = 1 << 20;
  ASSERT_EQ(RunWithAddressSpace(runs, {"--threads=1", "-q", "100"}).status, 0);
  while (runs - fails > 50) {
    const int middle = fails + (runs - fails) / 2;
    (RunWithAddressSpace(middle, {"--threads=1", "-q", "100"}).status == 0 ? runs : fails) = middle;
  }
  const Outcome outcome = RunWithAddressSpace(runs + 1000, {"--threads=1", "--verify", "200000"});
  EXPECT_EQ(outcome.status, 1) << "with " << runs + 1000 << " KB";
  EXPECT_TRUE(outcome.out == ExpectedEText(100000).substr(0, 100002) + outcome.out.substr(100002))
      << "digits before the check";
  EXPECT_EQ(outcome.out.size(), 200003u);
  EXPECT_EQ(outcome.err, "vellomar-cli: Out of memory.\n");
#endif
}

TEST(CliProcessSlow, VerifyRunsOnAnyStackLimit) {
  // GMP takes its scratch space from the stack: under these limits the check once died of SIGSEGV.
  struct Row {
    int stackKilobytes;
    std::int32_t count;
    int runs;
  };
  std::vector<Row> rows = {{64, 100000, 1}};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // GMP's scratch space grows with the count. Under AddressSanitizer the test took 103 s on two cores, most
  // of it for this row; the row above runs the same path there.
  rows.push_back({96, 400000, 1});
  // Near the least under which the program starts at all: below about 16 KB (with an empty environment,
  // which takes its room from the same stack) the dynamic loader itself runs out of it before main. Where
  // the stack lands (address-space randomisation) once decided whether the run's own frames fitted, so it
  // is run several times. A sanitizer's runtime needs more than that before the program starts.
  rows.push_back({18, 20000, 8});
#endif
  for (const Row row : rows) {
    for (int run = 1; run <= row.runs; ++run) {
      Watch watch;
      watch.launcher = {"/usr/bin/env", "-i", "/bin/sh", "-c",
                        "ulimit -s " + std::to_string(row.stackKilobytes) + " && exec \"$0\" \"$@\""};
      const Outcome outcome = RunCliProcess({"-q", "--json", "--verify", std::to_string(row.count)},
                                            Sink::kPipe, Sink::kPipe, watch);
      const std::string label = "ulimit -s " + std::to_string(row.stackKilobytes) + ", " +
                                std::to_string(row.count) + " digits, run " + std::to_string(run);
      EXPECT_EQ(outcome.status, 0) << label << ": " << outcome.err;
      EXPECT_EQ(outcome.out.size(), static_cast<std::size_t>(row.count) + 3) << label;
      // The reference holds 100000 decimals.
      const std::string known = ExpectedEText(std::min(row.count, 100000));
      EXPECT_TRUE(outcome.out.compare(0, known.size(), known) == 0) << label;
      EXPECT_NE(outcome.err.find("\"verified\":true"), std::string::npos) << label << ": " << outcome.err;
    }
  }
}

TEST(CliProcessSlow, NoAddressSpaceLimitEndsTheRunBySignal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit here leaves";
#else
  // From below the least limit in which the program starts at all to where every run has room, in steps
  // of 40 KB: each run gives the digits and status 0, or the out-of-memory line (or, for the check on its
  // own thread, the line saying it cannot start) and status 1, never a signal. Where the dynamic loader
  // itself finds no room, the program has not started (status 127 and the loader's words).
  int fails = 1000;
  int runs = 1 << 20;
  ASSERT_EQ(RunWithAddressSpace(runs, {"-q", "0"}).status, 0);
  while (runs - fails > 20) {
    const int middle = fails + (runs - fails) / 2;
    (RunWithAddressSpace(middle, {"-q", "0"}).status == 0 ? runs : fails) = middle;
  }
  // count times "-q", then the rest.
  const auto manyQuietFlags = [](int count, const std::vector<std::string>& rest) {
    std::vector<std::string> args(static_cast<std::size_t>(count), "-q");
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  };
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string stackLimit;
    // KB above the least limit to sweep to: the check needs GMP's memory and a thread's stack as well.
    int span;
  };
  const Row rows[] = {
      {"one thread", {"-q", "--threads=1", "20000"}, "", 3000},
      {"two threads", {"-q", "--threads=2", "20000"}, "", 3000},
      {"1024 threads", {"-q", "--threads=1024", "20000"}, "", 3000},
      {"streamed on 8 threads", {"-q", "--stream", "--threads=8", "20000"}, "", 3000},
      {"checked, ulimit -s 64", {"-q", "--verify", "--threads=1", "20000"}, "ulimit -s 64 && ", 7000},
      // Their copy takes about 640 KB, before the run has its own report of a failed allocation.
      {"20000 arguments", manyQuietFlags(20000, {"--threads=1", "20000"}), "", 3000},
  };
  const std::string digits = ExpectedEText(20000) + "\n";
  for (const Row& row : rows) {
    int succeeded = 0;
    for (int kilobytes = runs - 400; kilobytes <= runs + row.span; kilobytes += 40) {
      Watch watch;
      watch.launcher = {"/bin/sh", "-c",
                        row.stackLimit + "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\""};
      const Outcome outcome = RunCliProcess(row.args, Sink::kPipe, Sink::kPipe, watch);
      const std::string label = std::string(row.name) + " in " + std::to_string(kilobytes) + " KB";
      if (outcome.status == 127 && outcome.err.rfind("vellomar-cli: ", 0) != 0) {
        continue;
      }
      if (outcome.status == 0) {
        EXPECT_TRUE(outcome.out == digits) << label << ": other digits";
        EXPECT_EQ(outcome.err, "") << label;
        ++succeeded;
        continue;
      }
      EXPECT_EQ(outcome.status, 1) << label << ": " << outcome.err;
      if (outcome.err != "vellomar-cli: Out of memory.\n") {
        EXPECT_EQ(outcome.err.rfind("vellomar-cli: cannot start the check: ", 0), 0u)
            << label << ": " << outcome.err;
      }
    }
    EXPECT_GT(succeeded, 0) << row.name << ": no limit in the sweep let the run finish";
  }
#endif
}

TEST(CliProcessSlow, ElapsedTimeTicksBeforeTheFirstEstimate) {
  // On one thread the first 2000 of 100,000,000 digits take many seconds; the line says that the time left
  // is being estimated and shows the seconds going by meanwhile.
  bool interrupted = false;
  Watch watch;
  watch.columns = 100;
  watch.onErr = [&](pid_t child, int, const std::string& err) {
    if (!interrupted && err.find("0:02 elapsed") != std::string::npos) {
      ASSERT_EQ(::kill(child, SIGINT), 0);
      interrupted = true;
    }
  };
  const Outcome outcome = RunCliProcess({"--threads=1", "100000000"}, Sink::kPipe, Sink::kTerminal, watch);
  EXPECT_EQ(outcome.status, -SIGINT);
  ASSERT_TRUE(interrupted) << outcome.err;
  const std::size_t first =
      outcome.err.find("   0%  estimating time left          0/100000000 digits  0:01 elapsed");
  EXPECT_NE(first, std::string::npos) << outcome.err;
  EXPECT_LT(first, outcome.err.find("0:02 elapsed")) << outcome.err;
  const std::string end = "\r\x1b[K\x1b[?25h";
  EXPECT_EQ(outcome.err.substr(outcome.err.size() - std::min(end.size(), outcome.err.size())), end);
}

}  // namespace
}  // namespace vellomar
