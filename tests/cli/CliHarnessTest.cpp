// vellomar-cli as a benchmark harness drives it, through real processes: repeated runs, the JSON of every
// outcome, the digits into a file and against a reference file, the choice of kernel.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/EDigitsKernels.h"
#include "tests/support/ReferenceDigits.h"

extern char** environ;

namespace vellomar {
namespace {

using testing::ExpectedEText;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, "." and ".." left out.
std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.insert(name);
      }
    }
    ::closedir(dir);
  }
  return names;
}

// A fresh folder for one test's files, removed with them.
class Folder {
 public:
  Folder() {
    std::string pattern = ::testing::TempDir() + "vellomar-harness-XXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
  }
  ~Folder() {
    for (const std::string& name : FolderNames(path_)) {
      ::unlink((path_ + "/" + name).c_str());
    }
    ::rmdir(path_.c_str());
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

struct Outcome {
  // The exit status, or -signal for a process that a signal ended.
  int status = -1;
  std::string out;
  std::string err;
};

// How a process is started: its standard output (a pipe when empty), a shell line in front of it, and
// what to do while it runs, called after everything read and every 10 ms, with its pid and what it has
// written to standard output so far.
struct Start {
  std::string outPath;
  std::string shellPrefix;
  std::function<void(pid_t child, const std::string& out)> whileRunning;
};

// Runs vellomar-cli with args, both streams read at once so that neither can block the child.
Outcome RunCli(const std::vector<std::string>& args, const Start& start = {}) {
  std::vector<std::string> argvText;
  if (!start.shellPrefix.empty()) {
    argvText = {"/bin/sh", "-c", start.shellPrefix + "; exec \"$0\" \"$@\""};
  }
  argvText.push_back(VELLOMAR_CLI_PATH);
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argvText) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  int out[2] = {-1, -1};
  int err[2];
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (start.outPath.empty()) {
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, start.outPath.c_str(), O_WRONLY | O_TRUNC, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // SIGPIPE and the terminating signals at their defaults, whatever this process does with them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigfillset(&defaults);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(err[1]);
  if (out[1] >= 0) {
    ::close(out[1]);
  }
  Outcome outcome;
  EXPECT_EQ(spawned, 0) << std::strerror(spawned);
  if (spawned != 0) {
    return outcome;
  }
  std::vector<pollfd> open = {{err[0], POLLIN, 0}};
  if (out[0] >= 0) {
    open.push_back({out[0], POLLIN, 0});
  }
  while (!open.empty()) {
    const int ready = ::poll(open.data(), open.size(), start.whileRunning ? 10 : -1);
    if (start.whileRunning) {
      start.whileRunning(pid, outcome.out);
    }
    if (ready <= 0) {
      continue;
    }
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (open[i].revents == 0) {
        continue;
      }
      char buffer[65536];
      const ssize_t got = ::read(open[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        ::close(open[i].fd);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
      (open[i].fd == err[0] ? outcome.err : outcome.out).append(buffer, static_cast<std::size_t>(got));
    }
  }
  int waitStatus = 0;
  while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -WTERMSIG(waitStatus);
  // A device (/dev/full) has nothing to read back.
  if (!start.outPath.empty() && start.outPath.rfind("/dev/", 0) != 0) {
    outcome.out = ReadFile(start.outPath);
  }
  return outcome;
}

// The reference digits in a file of their own, with one decimal changed where asked.
std::string ReferenceFile(const Folder& folder, const std::string& name, int count, int changedPlace = 0) {
  std::string text = ExpectedEText(count);
  if (changedPlace > 0) {
    char& digit = text[static_cast<std::size_t>(changedPlace) + 1];
    digit = digit == '9' ? '0' : static_cast<char>(digit + 1);
  }
  WriteFile(folder / name, text + "\n");
  return folder / name;
}

// ---- The JSON of every outcome ----------------------------------------------------------------------------

struct OutcomeCase {
  const char* name;
  std::vector<std::string> args;
  // Standard output into /dev/full; a shell line in front of the program.
  bool outFull = false;
  std::string shellPrefix;
  int status;
  // The JSON's "error", or "" for null.
  std::string error;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

class JsonOfEveryOutcome : public ::testing::TestWithParam<OutcomeCase> {};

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
  EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  const nlohmann::json json = nlohmann::json::parse(outcome.err);
  EXPECT_EQ(json.at("status"), c.status) << outcome.err;
  EXPECT_EQ(json.at("error"), c.error.empty() ? nlohmann::json(nullptr) : nlohmann::json(c.error))
      << outcome.err;
  EXPECT_EQ(json.at("version"), VELLOMAR_EXPECTED_VERSION);
  EXPECT_TRUE(json.at("processor").is_string()) << outcome.err;
  EXPECT_GT(json.at("peak_rss_bytes").get<double>(), 0) << outcome.err;
  EXPECT_GE(json.at("cpu_user_seconds").get<double>() + json.at("cpu_system_seconds").get<double>(), 0);
}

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
  const std::string reference = ReferenceFile(folder, "e.txt", 3000, 1234);
  const Outcome outcome = RunCli({"--json=" + (folder / "run.json"), "--check=" + reference, "3000"});
  EXPECT_EQ(outcome.status, 3);
  const std::string message =
      "check against '" + reference + "' failed: first difference at decimal place 1234";
  EXPECT_EQ(outcome.err, "vellomar-cli: " + message + "\n");
  const nlohmann::json json = nlohmann::json::parse(ReadFile(folder / "run.json"));
  EXPECT_EQ(json.at("status"), 3);
  EXPECT_EQ(json.at("error"), message);
  EXPECT_EQ(json.at("checked"), false);
  EXPECT_GE(json.at("check_seconds").get<double>(), 0);
  // Nothing but the reference and the JSON: the temporary file went into place.
  EXPECT_EQ(FolderNames(folder.Path()), (std::set<std::string>{"e.txt", "run.json"}));
}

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

// ---- Files -----------------------------------------------------------------------------------------------

TEST(OutputFile, ReplacesTheFileOnlyWhenTheRunSucceeds) {
  Folder folder;
  const std::string target = folder / "digits.txt";
  WriteFile(target, "old\n");
  // A wrong reference fails the run after the digits are written: the old file stays.
  const std::string wrong = ReferenceFile(folder, "wrong.txt", 4000, 4000);
  Outcome outcome = RunCli({"-q", "-o", target, "--check=" + wrong, "4000"});
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(ReadFile(target), "old\n");
  EXPECT_EQ(outcome.out, "");
  outcome = RunCli({"-q", "--output=" + target, "--stream", "4000"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(ReadFile(target), ExpectedEText(4000) + "\n");
  EXPECT_EQ(FolderNames(folder.Path()), (std::set<std::string>{"digits.txt", "wrong.txt"}));
}

TEST(OutputFile, AFolderThatCannotBeWrittenIsAnErrorBeforeTheRun) {
  const Outcome outcome = RunCli({"-o", "/nonexistent/digits.txt", "50"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "vellomar-cli: cannot write '/nonexistent/digits.txt': No such file or directory\n");
}

// A run that a signal ends while its digits stream into a file: the old file stays, no temporary file is
// left, and the JSON file says how it ended.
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

// ---- --check ---------------------------------------------------------------------------------------------

struct CheckCase {
  const char* name;
  // The reference file's text, made from the expected digits by the row.
  std::function<std::string()> reference;
  int status;
  // What standard error holds before the time text, with FILE for the reference's path.
  std::string err;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckAgainstAFile : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckAgainstAFile, ReportsTheFirstDifferenceOrWhyTheFileWillNotDo) {
  const CheckCase& c = GetParam();
  Folder folder;
  const std::string path = folder / "e.txt";
  WriteFile(path, c.reference());
  const Outcome outcome = RunCli({"--check=" + path, "3000"});
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  std::string expected = c.err;
  expected.replace(expected.find("FILE"), 4, path);
  EXPECT_EQ(outcome.err.substr(0, expected.size()), expected) << outcome.err;
  if (c.status == 0) {
    EXPECT_EQ(outcome.err.find("Zeit: "), expected.size()) << outcome.err;
  } else {
    EXPECT_EQ(outcome.err, expected);
  }
  // The digits are out unless the file was refused before the run.
  EXPECT_EQ(outcome.out, c.status == 2 ? "" : ExpectedEText(3000) + "\n");
}

std::string Folded(std::string text, std::size_t width) {
  for (std::size_t at = width; at < text.size(); at += width + 1) {
    text.insert(at, "\n");
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckAgainstAFile,
    ::testing::Values(
        CheckCase{"SameDigits", [] { return ExpectedEText(3000) + "\n"; }, 0,
                  "checked: 3000 digits against 'FILE'\n"},
        CheckCase{"MoreDigitsThanAsked", [] { return ExpectedEText(5000); }, 0,
                  "checked: 3000 digits against 'FILE'\n"},
        CheckCase{"FoldedIntoLinesWithoutThePrefix", [] { return Folded(ExpectedEText(3000).substr(2), 80); },
                  0, "checked: 3000 digits against 'FILE'\n"},
        CheckCase{"LastDecimalWrong",
                  [] {
                    std::string text = ExpectedEText(3000);
                    text.back() = text.back() == '0' ? '1' : '0';
                    return text;
                  },
                  3, "vellomar-cli: check against 'FILE' failed: first difference at decimal place 3000\n"},
        CheckCase{"TooFewDecimals", [] { return ExpectedEText(2999); }, 2,
                  "vellomar-cli: 'FILE' holds 2999 decimals, fewer than 3000\n"},
        CheckCase{"NotDigits", [] { return "2,718x"; }, 2,
                  "vellomar-cli: 'FILE' is not a file of decimals: byte 6 is neither a digit nor a blank\n"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// ---- Kernels ---------------------------------------------------------------------------------------------

class NamedKernel : public ::testing::TestWithParam<const DigitKernel*> {};

TEST_P(NamedKernel, RunsWhereTheProcessorCanAndIsRefusedElsewhere) {
  const DigitKernel& kernel = *GetParam();
  const Outcome list = RunCli({"--kernel=help"});
  EXPECT_EQ(list.status, 0);
  const bool listed = ("\n" + list.out).find(std::string("\n") + kernel.name + "\n") != std::string::npos;
  EXPECT_EQ(listed, kernel.runs()) << list.out;
  const Outcome outcome =
      RunCli({"--kernel=" + std::string(kernel.name), "--verbose", "--threads=2", "6000"});
  if (!kernel.runs()) {
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, std::string("vellomar-cli: kernel '") + kernel.name +
                               "' cannot run on this processor: it lacks " + kernel.missing() + "\n");
    return;
  }
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, ExpectedEText(6000) + "\n");
  const std::string named = std::string("kernel: ") + kernel.name + ", threads: 2 of 2, processor: ";
  EXPECT_EQ(outcome.err.rfind(named, 0), 0u) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Every, NamedKernel, ::testing::ValuesIn([] {
                           std::vector<const DigitKernel*> kernels;
                           for (const DigitKernel& kernel : DigitKernels()) {
                             kernels.push_back(&kernel);
                           }
                           return kernels;
                         }()),
                         [](const ::testing::TestParamInfo<const DigitKernel*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
}  // namespace vellomar
