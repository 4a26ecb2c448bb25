// vellomar-cli as a benchmark harness drives it, through real processes: the JSON of every outcome.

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

// ---- The JSON of every outcome ----------------------------------------------------------------------------

struct OutcomeCase {
  const char* name;
  std::vector<std::string> args;
  // Standard output into /dev/full; a shell line in front of the program.
  bool outFull = false;
  std::string shellPrefix;
  // Expected both as the exit status of the process and as "status" in the JSON.
  int status;
  // The JSON's "error", or "" for null.
  std::string error;
};

// Found by GoogleTest through the argument's type, so that a failure shows the row's name instead
// of the bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

class JsonOfEveryOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// Runs the program once per row and reads the whole of standard error as JSON. The fields checked
// at the end have to be there for each outcome, also when the arguments were refused and no digits
// were computed.
TEST_P(JsonOfEveryOutcome, IsTheOnlyTextOnStandardErrorAndMatchesTheExitStatus) {
  const OutcomeCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  if (c.shellPrefix.find("ulimit -v") != std::string::npos) {
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit leaves";
  }
#endif
  Start start;
  start.shellPrefix = c.shellPrefix;
  if (c.outFull) {
    start.outPath = "/dev/full";
  }
  const Outcome outcome = RunCli(c.args, start);
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  // One line of JSON and nothing else, so that `2>&1 >/dev/null | jq` reads every outcome.
  ASSERT_FALSE(outcome.err.empty());
  // The first newline is also the last character, which rules out a second line, text after the
  // JSON and a missing line end in one comparison. The ASSERT before it keeps size() - 1 from
  // wrapping around on an empty string.
  EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  // parse throws on anything that is not JSON, which GoogleTest reports as a failure of this row.
  const nlohmann::json json = nlohmann::json::parse(outcome.err);
  EXPECT_EQ(json.at("status"), c.status) << outcome.err;
  // Success must be a JSON null; an empty string in its place would not compare equal.
  EXPECT_EQ(json.at("error"), c.error.empty() ? nlohmann::json(nullptr) : nlohmann::json(c.error))
      << outcome.err;
  EXPECT_EQ(json.at("version"), VELLOMAR_EXPECTED_VERSION);
  EXPECT_TRUE(json.at("processor").is_string()) << outcome.err;
  EXPECT_GT(json.at("peak_rss_bytes").get<double>(), 0) << outcome.err;
  // Both times may be 0 for so short a run, so only the presence of the fields and a sum that is
  // not negative are asked for.
  EXPECT_GE(json.at("cpu_user_seconds").get<double>() + json.at("cpu_system_seconds").get<double>(), 0);
}

// Status 2 goes with arguments or a reference that are refused, 1 with a run that fails on its
// way. /dev/full fails each write with "No space left on device". ulimit -v counts in units of
// 1024 bytes: 20000 of them are 20,480,000 bytes, less than one byte for each of the 30,000,000
// digits, yet the program must still be able to start and report within that.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonOfEveryOutcome,
    ::testing::Values(
        OutcomeCase{"Done", {"--json", "-q", "100"}, false, "", 0, ""},
        OutcomeCase{"InvalidCount", {"--json", "abc"}, false, "", 2, "'abc' is not a valid integer value."},
        OutcomeCase{
            "UnknownOption", {"--json", "--bogus", "5"}, false, "", 2, "unrecognized option '--bogus'"},
        // --json after the mistake counts too.
        OutcomeCase{"JsonAfterTheMistake",
                    {"--runs=0", "--json", "5"},
                    false,
                    "",
                    2,
                    "invalid run count '0' (1..1000000)"},
        OutcomeCase{"UnknownKernel",
                    {"--json", "--kernel=Abacus", "5"},
                    false,
                    "",
                    2,
                    "unknown kernel 'Abacus'; --kernel=help lists those this processor runs"},
        OutcomeCase{"FullDisk", {"--json", "-q", "100"}, true, "", 1, "write error: No space left on device"},
        OutcomeCase{
            "OutOfMemory", {"--json", "-q", "30000000"}, false, "ulimit -v 20000", 1, "Out of memory."},
        OutcomeCase{"MissingReference",
                    {"--json", "--check=/nonexistent/e.txt", "5"},
                    false,
                    "",
                    2,
                    "cannot read '/nonexistent/e.txt': No such file or directory"}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST(JsonFile, HoldsTheJsonInPlaceOfStandardErrorAndTheErrorLineStaysThere) {
  Folder folder;
  // Decimal place 1234 is changed, and the message below has to name that very place.
  const std::string reference = ReferenceFile(folder, "e.txt", 3000, 1234);
  const Outcome outcome = RunCli({"--json=" + (folder / "run.json"), "--check=" + reference, "3000"});
  EXPECT_EQ(outcome.status, 3);
  // The text without the program's name in front, since it is needed in two forms: with
  // "vellomar-cli: " on standard error and bare in the JSON. The reference's path is part of it
  // and changes with each temporary folder.
  const std::string message =
      "check against '" + reference + "' failed: first difference at decimal place 1234";
  EXPECT_EQ(outcome.err, "vellomar-cli: " + message + "\n");
  // The JSON file has to be there although the run ended with status 3: a failed check is an
  // outcome to record, not a reason to drop the file.
  const nlohmann::json json = nlohmann::json::parse(ReadFile(folder / "run.json"));
  EXPECT_EQ(json.at("status"), 3);
  EXPECT_EQ(json.at("error"), message);
  // false after a check that ran and found a difference; the time spent on it is reported all the
  // same.
  EXPECT_EQ(json.at("checked"), false);
  EXPECT_GE(json.at("check_seconds").get<double>(), 0);
  // Nothing but the reference and the JSON: the temporary file went into place.
  EXPECT_EQ(FolderNames(folder.Path()), (std::set<std::string>{"e.txt", "run.json"}));
}

}  // namespace
}  // namespace vellomar
