// vellomar-cli as a benchmark harness drives it, through real processes: repeated runs and an
// interrupted run, read through their JSON.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/CliHarness.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using namespace harness;
using testing::ExpectedEText;

// ---- Repeated runs ----------------------------------------------------------------------------------------

TEST(RepeatedRuns, JsonHoldsEveryCountedRunAndHyperfinesStatistics) {
  const Outcome outcome = RunCli({"--json", "-q", "--runs=4", "--warmup=2", "--threads=2", "6000"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The digits once.
  EXPECT_EQ(outcome.out, ExpectedEText(6000) + "\n");
  const nlohmann::json json = nlohmann::json::parse(outcome.err);
  EXPECT_EQ(json.at("runs"), 4);
  EXPECT_EQ(json.at("warmup"), 2);
  EXPECT_EQ(json.at("threads_requested"), 2);
  const std::vector<double> times = json.at("times");
  ASSERT_EQ(times.size(), 4u);
  const double min = json.at("min");
  const double max = json.at("max");
  const double median = json.at("median");
  const double mean = json.at("mean");
  EXPECT_EQ(min, *std::min_element(times.begin(), times.end()));
  EXPECT_EQ(max, *std::max_element(times.begin(), times.end()));
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_DOUBLE_EQ(median, (sorted[1] + sorted[2]) / 2);
  EXPECT_NEAR(mean, (times[0] + times[1] + times[2] + times[3]) / 4, 1e-12);
  double squares = 0;
  for (const double time : times) {
    squares += (time - mean) * (time - mean);
  }
  EXPECT_NEAR(json.at("stddev").get<double>(), std::sqrt(squares / 3), 1e-12);
  // The last run's time stays the computation time of the existing fields.
  EXPECT_EQ(json.at("computation_seconds"), times.back());
  EXPECT_GE(json.at("user").get<double>(), 0);
  EXPECT_GE(json.at("system").get<double>(), 0);
}

// "runs: N, min A s / median B s / max C s" before the time text, whose computation time is one of them.
TEST(RepeatedRuns, HumanOutputAddsOneLineOfTheSpread) {
  // A point as the decimal separator, whatever the locale this test runs in.
  Start start;
  start.shellPrefix = "export LC_ALL=C";
  const Outcome outcome = RunCli({"--runs=3", "--stream", "5000"}, start);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, ExpectedEText(5000) + "\n");
  double min = 0;
  double median = 0;
  double max = 0;
  double last = 0;
  double output = 0;
  ASSERT_EQ(
      std::sscanf(outcome.err.c_str(), "runs: 3, min %lf s / median %lf s / max %lf s\nZeit: %lf s / %lf s\n",
                  &min, &median, &max, &last, &output),
      5)
      << outcome.err;
  EXPECT_LE(min, median);
  EXPECT_LE(median, max);
  EXPECT_LE(min, last);
  EXPECT_LE(last, max);
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 2) << outcome.err;
}

// ---- An interrupted run -------------------------------------------------------------------------------

TEST(OutputFile, ASignalLeavesTheOldFileAndTheJsonSaysSo) {
  Folder folder;
  const std::string target = folder / "digits.txt";
  WriteFile(target, "old\n");
  Start start;
  bool sent = false;
  // The moment: the temporary file holds the first streamed digits, so the run is under way.
  start.whileRunning = [&](pid_t child, const std::string&) {
    for (const std::string& name : FolderNames(folder.Path())) {
      struct stat info {};
      if (!sent && name.rfind(".digits.txt.", 0) == 0 && ::stat((folder / name).c_str(), &info) == 0 &&
          info.st_size > 0) {
        ::kill(child, SIGTERM);
        sent = true;
      }
    }
  };
  // Long enough on one thread (about a minute) that the signal comes first.
  const Outcome outcome =
      RunCli({"--stream", "--threads=1", "-o", target, "--json=" + (folder / "run.json"), "1000000"}, start);
  EXPECT_TRUE(sent);
  EXPECT_EQ(outcome.status, -SIGTERM) << outcome.err;
  EXPECT_EQ(ReadFile(target), "old\n");
  const nlohmann::json json = nlohmann::json::parse(ReadFile(folder / "run.json"));
  EXPECT_EQ(json.at("status"), 128 + SIGTERM);
  EXPECT_EQ(json.at("error"), "ended by signal TERM");
  EXPECT_EQ(json.at("count"), 1000000);
  EXPECT_EQ(FolderNames(folder.Path()), (std::set<std::string>{"digits.txt", "run.json"}));
}

}  // namespace
}  // namespace vellomar
