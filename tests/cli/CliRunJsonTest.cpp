#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliRun.h"
#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "tests/cli/CliRunFixture.h"
#include "tests/support/ReferenceDigits.h"
#include "tests/support/ScriptedTickCounter.h"

namespace vellomar {
namespace {

using clirun::CliRun;
using clirun::FlipDecimal;
using testing::ExpectedEText;
using testing::ScriptedTickCounter;

TEST_F(CliRun, JsonHoldsTheRunsFiguresInPlaceOfTheTimeText) {
  const std::int32_t terms = CountSeriesTerms(6000);
  const double steps = 6000.0 * terms;
  struct Row {
    const char* name;
    std::vector<std::string> args;
    CliHooks hooks;
    int status;
    // What standard error holds before the JSON line.
    std::string before;
    nlohmann::json verified;
  };
  const Row rows[] = {
      {"plain", {"--json", "--threads=3", "6000"}, {}, 0, "", nullptr},
      {"quiet and verified", {"-q", "--verify", "--json", "--threads=3", "6000"}, {}, 0, "", true},
      // The JSON on standard error takes the error line's place, so that nothing else is there to parse.
      {"a wrong digit", {"--verify", "--json", "--threads=3", "6000"}, FlipDecimal(17), 3, "", false},
  };
  for (const Row& row : rows) {
    // Readings: start 0, computation end 10, output 20 to 30, at 4 ticks per second.
    auto counter = ScriptedTickCounter::Stepping(4, 10);
    const Outcome outcome = Run(row.args, false, counter, row.hooks);
    EXPECT_EQ(outcome.status, row.status) << row.name;
    ASSERT_EQ(outcome.err.substr(0, row.before.size()), row.before) << row.name;
    const std::string line = outcome.err.substr(row.before.size());
    ASSERT_FALSE(line.empty()) << row.name;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    const nlohmann::json json = nlohmann::json::parse(line);
    EXPECT_EQ(json.at("count"), 6000) << row.name;
    EXPECT_EQ(json.at("terms"), terms) << row.name;
    EXPECT_EQ(json.at("threads"), 3) << row.name;
    EXPECT_EQ(json.at("kernel"), FastestDigitKernel().name) << row.name;
    EXPECT_EQ(json.at("computation_seconds"), 2.5) << row.name;
    EXPECT_EQ(json.at("output_seconds"), 2.5) << row.name;
    EXPECT_EQ(json.at("division_steps"), 6000 * terms) << row.name;
    EXPECT_EQ(json.at("division_steps_per_second"), steps / 2.5) << row.name;
    EXPECT_EQ(json.at("digits_per_second"), 2400) << row.name;
    EXPECT_EQ(json.at("verified"), row.verified) << row.name;
    EXPECT_EQ(json.at("version"), VELLOMAR_EXPECTED_VERSION) << row.name;
    EXPECT_EQ(json.at("status"), row.status) << row.name;
    EXPECT_EQ(json.at("error"), row.status == 0 ? nlohmann::json(nullptr)
                                                : nlohmann::json("verification failed: first difference at "
                                                                 "decimal place 17"))
        << row.name;
    // The keys that were there before the harness figures keep their places, for scripts that read them so.
    const std::vector<std::string> firstKeys = {"count",
                                                "terms",
                                                "threads",
                                                "kernel",
                                                "computation_seconds",
                                                "output_seconds",
                                                "division_steps",
                                                "division_steps_per_second",
                                                "digits_per_second",
                                                "verified",
                                                "version"};
    // Read off the text itself: no value here holds a quotation mark, so each "key": is a key. (A second,
    // order-keeping JSON type would double this file's compile time.)
    std::vector<std::string> keys;
    for (std::size_t at = line.find('"'); at != std::string::npos && keys.size() < firstKeys.size();
         at = line.find('"', at + 1)) {
      const std::size_t end = line.find('"', at + 1);
      if (end != std::string::npos && line.compare(end, 2, "\":") == 0) {
        keys.push_back(line.substr(at + 1, end - at - 1));
      }
      at = end;
    }
    EXPECT_EQ(keys, firstKeys) << line;
  }
}

TEST_F(CliRun, JsonOfARunWithoutDigitsOrTime) {
  // Count 0 makes no digit step; a computation of no ticks has no rate.
  ScriptedTickCounter counter(1, {5, 5, 5, 5});
  const Outcome outcome = Run({"--json", "0"}, false, counter);
  EXPECT_EQ(outcome.status, 0);
  const nlohmann::json json = nlohmann::json::parse(outcome.err);
  EXPECT_EQ(json.at("count"), 0);
  EXPECT_EQ(json.at("division_steps"), 0);
  EXPECT_EQ(json.at("threads"), 1);
  EXPECT_EQ(json.at("computation_seconds"), 0.0);
  EXPECT_TRUE(json.at("division_steps_per_second").is_null());
  EXPECT_TRUE(json.at("digits_per_second").is_null());
}

}  // namespace
}  // namespace vellomar
