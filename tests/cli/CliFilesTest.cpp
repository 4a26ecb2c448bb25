// vellomar-cli as a benchmark harness drives it, through real processes: the digits into a file and
// against a reference file, the choice of kernel.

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

#include "engine/EDigitsKernels.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using namespace harness;
using testing::ExpectedEText;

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
  // The same target again, now with the long option and --stream: a successful run has to replace
  // the text that the failed one left alone.
  outcome = RunCli({"-q", "--output=" + target, "--stream", "4000"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(ReadFile(target), ExpectedEText(4000) + "\n");
  // The exact set of names also shows that neither run left a temporary file beside the target.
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
// ---- --check ---------------------------------------------------------------------------------------------

struct CheckCase {
  const char* name;
  // The reference file's text, made from the expected digits by the row.
  std::function<std::string()> reference;
  // 0 when the digits agree, 3 when they differ, 2 when the file is refused and no digits are
  // printed.
  int status;
  // What standard error holds before the time text, with FILE for the reference's path.
  std::string err;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckAgainstAFile : public ::testing::TestWithParam<CheckCase> {};

// Each row's text goes into a file that the program checks 3000 digits against. The row's message
// is then compared with standard error, and standard output must hold the digits even when the
// check fails.
TEST_P(CheckAgainstAFile, ReportsTheFirstDifferenceOrWhyTheFileWillNotDo) {
  const CheckCase& c = GetParam();
  Folder folder;
  const std::string path = folder / "e.txt";
  WriteFile(path, c.reference());
  const Outcome outcome = RunCli({"--check=" + path, "3000"});
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  std::string expected = c.err;
  // Every row's message has to contain FILE: if find came back with npos, replace would throw
  // std::out_of_range.
  expected.replace(expected.find("FILE"), 4, path);
  EXPECT_EQ(outcome.err.substr(0, expected.size()), expected) << outcome.err;
  // After a successful check the time text follows at once, so it must begin exactly where the
  // expected message ends; its numbers vary and are not compared. A failed or refused check prints
  // its message and nothing more.
  if (c.status == 0) {
    EXPECT_EQ(outcome.err.find("Zeit: "), expected.size()) << outcome.err;
  } else {
    EXPECT_EQ(outcome.err, expected);
  }
  // The digits are out unless the file was refused before the run.
  EXPECT_EQ(outcome.out, c.status == 2 ? "" : ExpectedEText(3000) + "\n");
}

// Breaks the text into lines of width characters. The step is width + 1 because each inserted
// newline pushes the rest along by one: for 80 the newlines go in at 80, 161, 242 and so on. No
// newline is added at the end, so a text of exactly 80 characters stays as it is. The width must
// be above 0, or the loop would never catch up with the growing text.
std::string Folded(std::string text, std::size_t width) {
  for (std::size_t at = width; at < text.size(); at += width + 1) {
    text.insert(at, "\n");
  }
  return text;
}

// The references are built from the same expected digits that the program must print, so each row
// differs from a good file in one respect. The folded row drops the two characters in front of the
// decimals with substr(2). In "2,718x" the x is the sixth character, which shows that the message
// counts bytes from 1.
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
                    // Guarantees a different digit whatever the last one is: 0 turns into 1,
                    // anything else into 0. Being the last of 3000 decimals, it is reported as
                    // place 3000.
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

// Asks the kernel table in this process whether the kernel runs here, and holds the program to the
// same answer twice: in its --kernel=help list and when the kernel is requested by name.
TEST_P(NamedKernel, RunsWhereTheProcessorCanAndIsRefusedElsewhere) {
  const DigitKernel& kernel = *GetParam();
  const Outcome list = RunCli({"--kernel=help"});
  EXPECT_EQ(list.status, 0);
  // The newlines around the name make this a match of a whole line, so a name that is only the
  // beginning of a longer one is not taken for listed. The one put in front of the output lets the
  // first line match too.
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
  // Only the beginning is compared, as the processor's name differs from machine to machine. rfind
  // with position 0 can match nowhere but at the start.
  const std::string named = std::string("kernel: ") + kernel.name + ", threads: 2 of 2, processor: ";
  EXPECT_EQ(outcome.err.rfind(named, 0), 0u) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Every, NamedKernel, ::testing::ValuesIn([] {
                           // The function is called on the spot to turn the table into a list of
                           // pointers. The tests use these later, so the kernels must outlive the
                           // call to DigitKernels().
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
