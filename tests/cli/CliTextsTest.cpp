/*
 * Checks the parts of the command line that need no computation: the parsed arguments, the fixed
 * texts, the progress line's control sequences, the escaping of messages and the writing to a
 * descriptor. Arguments and escapes are tables whose rows become separate tests, each handing its
 * input to one function and comparing the result. The parser reports a mistake as a text in its
 * result and prints nothing itself, so these tests can compare wording without running the
 * program. The pipe test at the end depends on a strict order of reading, writing, closing and
 * joining.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliArguments.h"
#include "cli/ErrorLine.h"
#include "cli/ProgressBar.h"
#include "cli/WriteAll.h"

namespace vellomar {
namespace {

using Action = CliArguments::Action;
using Progress = CliArguments::Progress;

// The rows below are filled by position, so a new member belongs at the end with a default.
// Swapping two of the bool members would still compile and quietly change what the rows mean.
struct ArgumentsCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  // The arguments without the program's name.
  std::vector<std::string> args;
  Action action;
  // The operand exactly as given. The parser doesn't judge it: " 42", "-" and even an empty text
  // count as a digit count here.
  std::string countText;
  // Like the other option members, compared only when the action is kRun; in a usage-error row its
  // value has no effect.
  bool quiet;
  // The bare message, without program name or line end; empty where there is no mistake.
  std::string problem;
  bool stream = false;
  bool verify = false;
  // 0 means that --threads was not given. It can't be confused with a request, since the option
  // accepts only 1 to 1024.
  int threads = 0;
  bool json = false;
  // kAuto means that neither progress option was given; of several, the last one counts.
  Progress progress = Progress::kAuto;
};

// Shown as its name in test listings.
void PrintTo(const ArgumentsCase& c, std::ostream* os) {
  *os << c.name;
}

// The problems are glibc's getopt texts.
const ArgumentsCase kArgumentsCases[] = {
    {"Count", {"10000"}, Action::kRun, "10000", false, ""},
    {"QuietBefore", {"--quiet", "50"}, Action::kRun, "50", true, ""},
    {"QuietShortAfter", {"50", "-q"}, Action::kRun, "50", true, ""},
    {"StreamAndVerifyAfterTheOperand",
     {"50", "--stream", "--verify"},
     Action::kRun,
     "50",
     false,
     "",
     true,
     true},
    {"Abbreviations", {"--qu", "--str", "--veri", "7"}, Action::kRun, "7", true, "", true, true},
    {"BlanksAndHexAreOperands", {" 42"}, Action::kRun, " 42", false, ""},
    {"LoneMinusIsOperand", {"-"}, Action::kRun, "-", false, ""},
    {"EmptyOperand", {""}, Action::kRun, "", false, ""},
    {"DashDashPassesNegative", {"--", "-42"}, Action::kRun, "-42", false, ""},
    {"DashDashPassesOptionLike", {"-q", "--", "--help"}, Action::kRun, "--help", true, ""},
    {"DashDashAfterTheOperand", {"5", "--", "-q"}, Action::kUsageError, "", false, "extra operand '-q'"},
    {"DashDashTwice", {"--", "--"}, Action::kRun, "--", false, ""},
    {"Help", {"--help"}, Action::kHelp, "", false, ""},
    {"HelpAbbreviated", {"--he"}, Action::kHelp, "", false, ""},
    {"HelpBundled", {"-qh"}, Action::kHelp, "", false, ""},
    {"HelpAfterOperands", {"1", "2", "--help"}, Action::kHelp, "", false, ""},
    {"Version", {"--version"}, Action::kVersion, "", false, ""},
    {"VersionAbbreviated", {"--vers"}, Action::kVersion, "", false, ""},
    {"NegativeWithoutDashDash", {"-42"}, Action::kUsageError, "", false, "invalid option -- '4'"},
    {"UnknownShortInABundle", {"-qx", "5"}, Action::kUsageError, "", false, "invalid option -- 'x'"},
    {"UnknownLong", {"--fast", "10"}, Action::kUsageError, "", false, "unrecognized option '--fast'"},
    {"Ambiguous",
     {"--ver", "10"},
     Action::kUsageError,
     "",
     false,
     "option '--ver' is ambiguous; possibilities: '--verbose' '--verify' '--version'"},
    {"ArgumentNotAllowed",
     {"--quiet=yes", "10"},
     Action::kUsageError,
     "",
     false,
     "option '--quiet' doesn't allow an argument"},
    {"UnknownBeforeHelp", {"-x", "--help"}, Action::kUsageError, "", false, "invalid option -- 'x'"},
    {"Missing", {}, Action::kUsageError, "", false, "missing digit count"},
    {"MissingAfterDashDash", {"-q", "--"}, Action::kUsageError, "", true, "missing digit count"},
    {"Extra", {"1", "2"}, Action::kUsageError, "", false, "extra operand '2'"},
    {"Threads", {"--threads", "3", "10"}, Action::kRun, "10", false, "", false, false, 3},
    {"JsonQuiet", {"--json", "-q", "10"}, Action::kRun, "10", true, "", false, false, 0, true},
    {"ProgressOn",
     {"--progress", "10"},
     Action::kRun,
     "10",
     false,
     "",
     false,
     false,
     0,
     false,
     Progress::kOn},
    {"LastProgressOptionCounts",
     {"--progress", "10", "--no-pro"},
     Action::kRun,
     "10",
     false,
     "",
     false,
     false,
     0,
     false,
     Progress::kOff},
    {"NoProgressThenProgress",
     {"--no-progress", "--progress", "10"},
     Action::kRun,
     "10",
     false,
     "",
     false,
     false,
     0,
     false,
     Progress::kOn},
    {"ProgressAbbreviated",
     {"--p", "10"},
     Action::kRun,
     "10",
     false,
     "",
     false,
     false,
     0,
     false,
     Progress::kOn},
    {"ThreadsJoined", {"10", "--threads=1024"}, Action::kRun, "10", false, "", false, false, 1024},
    {"ThreadsAbbreviatedAndBundled", {"-q", "--thr=2", "10"}, Action::kRun, "10", true, "", false, false, 2},
    {"ThreadsValueIsNotTheCount", {"--threads", "7"}, Action::kUsageError, "", false, "missing digit count"},
    {"ThreadsWithoutValue",
     {"10", "--threads"},
     Action::kUsageError,
     "",
     false,
     "option '--threads' requires an argument"},
    {"ThreadsZero",
     {"--threads", "0", "10"},
     Action::kUsageError,
     "",
     false,
     "invalid thread count '0' (1..1024)"},
    {"ThreadsTooMany",
     {"--threads=1025", "10"},
     Action::kUsageError,
     "",
     false,
     "invalid thread count '1025' (1..1024)"},
    {"ThreadsNotANumber",
     {"--threads", "+4", "10"},
     Action::kUsageError,
     "",
     false,
     "invalid thread count '+4' (1..1024)"},
    {"ThreadsEmpty",
     {"--threads=", "10"},
     Action::kUsageError,
     "",
     false,
     "invalid thread count '' (1..1024)"},
};

// Empty, as the rows need no shared set-up; it only ties the table to the test body.
class Arguments : public ::testing::TestWithParam<ArgumentsCase> {};

// Names each test after its row, such as Cases/Arguments.Parse/Count, where GoogleTest would
// otherwise use the row's index.
INSTANTIATE_TEST_SUITE_P(Cases, Arguments, ::testing::ValuesIn(kArgumentsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Arguments, Parse) {
  const ArgumentsCase& c = GetParam();
  const CliArguments parsed = ParseCliArguments(c.args);
  EXPECT_EQ(parsed.action, c.action);
  EXPECT_EQ(parsed.problem, c.problem);
  // After help, version or a mistake the remaining fields are left unchecked, so a row promises
  // nothing about them.
  if (c.action == Action::kRun) {
    EXPECT_EQ(parsed.countText, c.countText);
    EXPECT_EQ(parsed.quiet, c.quiet);
    EXPECT_EQ(parsed.stream, c.stream);
    EXPECT_EQ(parsed.verify, c.verify);
    EXPECT_EQ(parsed.threads, c.threads);
    EXPECT_EQ(parsed.json, c.json);
    EXPECT_EQ(parsed.progress, c.progress);
  }
}

// The options of a benchmark harness: what each row asks for, or the problem.
struct HarnessArgumentsCase {
  // Ends the test's name, under the same limits as in the table above.
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::string problem = "";
  // From 1 to 1000000: at least one run has to be counted.
  int runs = 1;
  // From 0 to 1000000. Unlike --runs, an explicit 0 is accepted and equals the default, as in the
  // row with --war=0.
  int warmup = 0;
  bool json = false;
  // Empty means standard error when json is set. That is unambiguous because "--json=" with no
  // name is refused.
  std::string jsonFile = "";
  // Empty when no file was asked for. In the bundle "-qoe.txt" the o takes the rest of the word,
  // "e.txt", as its value.
  std::string outputFile = "";
  std::string checkFile = "";
  // The name as typed. The word "help" changes the action to kListKernels, which needs no digit
  // count.
  std::string kernelName = "";
  bool verbose = false;
};

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// the struct. Without it a failing row would be shown as raw bytes.
void PrintTo(const HarnessArgumentsCase& c, std::ostream* os) {
  *os << c.name;
}

// Each row names only what differs from the defaults, and the names must follow the order of the
// members. A row with the action kRun must have 10 as its count, because the test below compares
// against that text.
const HarnessArgumentsCase kHarnessCases[] = {
    {.name = "RunsAndWarmup",
     .args = {"--runs=3", "--warmup", "2", "10"},
     .action = Action::kRun,
     .runs = 3,
     .warmup = 2},
    {.name = "Abbreviated", .args = {"--ru=4", "--war=0", "10"}, .action = Action::kRun, .runs = 4},
    {.name = "RunsZero",
     .args = {"--runs=0", "10"},
     .action = Action::kUsageError,
     .problem = "invalid run count '0' (1..1000000)"},
    {.name = "RunsTooMany",
     .args = {"--runs=1000001", "10"},
     .action = Action::kUsageError,
     .problem = "invalid run count '1000001' (1..1000000)"},
    {.name = "RunsNotANumber",
     .args = {"--runs=3x", "10"},
     .action = Action::kUsageError,
     .problem = "invalid run count '3x' (1..1000000)"},
    {.name = "WarmupNegative",
     .args = {"--warmup=-1", "10"},
     .action = Action::kUsageError,
     .problem = "invalid warm-up count '-1' (0..1000000)"},
    // --json takes its file only after "=": "--json 10" is --json and the count.
    {.name = "JsonToStandardError", .args = {"--json", "10"}, .action = Action::kRun, .json = true},
    {.name = "JsonToAFile",
     .args = {"--json=run.json", "10"},
     .action = Action::kRun,
     .json = true,
     .jsonFile = "run.json"},
    {.name = "JsonEmptyFileName",
     .args = {"--json=", "10"},
     .action = Action::kUsageError,
     .problem = "empty file name for --json",
     .json = true},
    // The JSON is still asked for after a mistake, so that the mistake reaches it.
    {.name = "JsonAfterAMistake",
     .args = {"--bogus", "--json", "10"},
     .action = Action::kUsageError,
     .problem = "unrecognized option '--bogus'",
     .json = true},
    {.name = "OutputShort", .args = {"-o", "e.txt", "10"}, .action = Action::kRun, .outputFile = "e.txt"},
    {.name = "OutputBundled", .args = {"-qoe.txt", "10"}, .action = Action::kRun, .outputFile = "e.txt"},
    {.name = "OutputLong", .args = {"--output=e.txt", "10"}, .action = Action::kRun, .outputFile = "e.txt"},
    {.name = "OutputMissing",
     .args = {"10", "-o"},
     .action = Action::kUsageError,
     .problem = "option requires an argument -- 'o'"},
    {.name = "Check", .args = {"--check", "ref.txt", "10"}, .action = Action::kRun, .checkFile = "ref.txt"},
    {.name = "Kernel",
     .args = {"--kernel=Scalar", "--verbose", "10"},
     .action = Action::kRun,
     .kernelName = "Scalar",
     .verbose = true},
    {.name = "KernelHelpNeedsNoCount", .args = {"--kernel=help"}, .action = Action::kListKernels},
    {.name = "KernelEmpty",
     .args = {"--kernel=", "10"},
     .action = Action::kUsageError,
     .problem = "empty kernel name; --kernel=help lists them"},
};

class HarnessArguments : public ::testing::TestWithParam<HarnessArgumentsCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, HarnessArguments, ::testing::ValuesIn(kHarnessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(HarnessArguments, Parse) {
  const HarnessArgumentsCase& c = GetParam();
  const CliArguments parsed = ParseCliArguments(c.args);
  EXPECT_EQ(parsed.action, c.action);
  EXPECT_EQ(parsed.problem, c.problem);
  // Compared for every action, unlike the fields further down: a usage error must still carry the
  // request for JSON. With "--bogus --json 10" parsing goes on after the first mistake, keeps its
  // text and still notes --json.
  EXPECT_EQ(parsed.json, c.json);
  EXPECT_EQ(parsed.jsonFile, c.jsonFile);
  if (c.action == Action::kRun) {
    // Shows that no option swallowed the operand, which matters for "--json 10" above all.
    EXPECT_EQ(parsed.countText, "10");
    EXPECT_EQ(parsed.runs, c.runs);
    EXPECT_EQ(parsed.warmup, c.warmup);
    EXPECT_EQ(parsed.outputFile, c.outputFile);
    EXPECT_EQ(parsed.checkFile, c.checkFile);
    EXPECT_EQ(parsed.kernelName, c.kernelName);
    EXPECT_EQ(parsed.verbose, c.verbose);
  }
}

TEST(ArgumentsParsing, StartsAfreshOnEveryCallAndLeavesStandardErrorAlone) {
  // A failed parse in the middle of a bundle must not leave getopt half-way for the next one.
  EXPECT_EQ(ParseCliArguments({"-qx"}).action, Action::kUsageError);
  // The call before stopped at the x inside "-qx". Had getopt kept that position, this one would
  // start in the wrong place.
  EXPECT_EQ(ParseCliArguments({"-q", "5"}).action, Action::kRun);
  ::testing::internal::CaptureStderr();
  // An unknown option is a case for which getopt prints a message of its own unless told not to;
  // the captured text shows that it stays silent.
  ParseCliArguments({"--fast"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(CliTexts, VersionInTheGnuFormWithTheLicencesCopyright) {
  const std::string text = VersionText();
  const std::string first = std::string("vellomar-cli (Vellomar) ") + VELLOMAR_EXPECTED_VERSION + "\n";
  EXPECT_EQ(text.substr(0, first.size()), first);
  // The copyright line is the licence's own, word for word, ended as a sentence.
  std::ifstream licence(VELLOMAR_LICENSE_PATH);
  std::string line;
  std::string copyright;
  while (std::getline(licence, line)) {
    if (line.rfind("Copyright (c) ", 0) == 0) {
      copyright = "Copyright (C) " + line.substr(14) + ".";
    }
  }
  // Also catches a licence file that can't be opened, since the loop then reads no line at all.
  ASSERT_FALSE(copyright.empty()) << "no copyright line in " << VELLOMAR_LICENSE_PATH;
  // Compares all that follows the first line, so extra text at the end would fail too.
  EXPECT_EQ(text.substr(first.size()),
            copyright +
                "\nLicense MIT: <https://opensource.org/licenses/MIT>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n");
}

TEST(CliTexts, HelpFitsEightyColumnsAtEveryLine) {
  const std::string help = HelpText();
  // With the final line end in place, getline yields each line whole, and no prompt follows on the
  // help's last line.
  ASSERT_EQ(help.back(), '\n');
  std::istringstream lines(help);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Left free, the last column keeps a terminal from wrapping the line.
    EXPECT_LE(line.size(), 79u) << "line " << number << ": " << line;
    // The width check counts bytes, which says nothing about columns once a tab, a carriage return
    // or an escape sequence is in the line.
    EXPECT_EQ(line.find_first_of("\t\r\x1b"), std::string::npos) << "line " << number << ": " << line;
    // The test for an empty line comes first because back() on an empty string is undefined.
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "line " << number << " ends in a blank: " << line;
  }
  // Every option is described.
  for (const char* option : {"--quiet", "--stream", "--verify", "--threads=N", "--runs=N", "--warmup=K",
                             "--output=FILE", "--check=FILE", "--kernel=NAME", "--verbose", "--json[=FILE]",
                             "--progress", "--no-progress", "--help", "--version"}) {
    // The two blanks mark the option's own entry, set off from its description; a mention in
    // running text, followed by one blank, doesn't count.
    EXPECT_NE(help.find(std::string(option) + "  "), std::string::npos) << option;
  }
}

TEST(CliTexts, UsageErrorsPointToTheHelpAlone) {
  EXPECT_EQ(UsageText(), "Try 'vellomar-cli --help' for more information.\n");
}

// The first \r goes to the line's start, the text overwrites what was there, and \x1b[K erases
// from the cursor onwards: "abc" after "abcdef" leaves no "def". The last \r parks the cursor at
// the start, so whatever is printed next begins there.
TEST(ProgressLine, ReplacesTheLineAndErasesItsRest) {
  EXPECT_EQ(ProgressLineUpdate("abc"), "\rabc\x1b[K\r");
  EXPECT_EQ(kProgressLineClear, "\r\x1b[K");
}

struct EscapeCase {
  const char* name;
  // Raw bytes, which need not be valid UTF-8.
  std::string text;
  // The expected text: a short form such as \t where one exists, otherwise three octal digits for
  // each byte, so 0x1f becomes \037.
  std::string escaped;
};

// Shown as its name in test listings.
void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.name;
}

// Valid UTF-8 stays as it is, except for the control characters U+0080 to U+009F; malformed
// sequences are escaped byte by byte. The explicit length 4 keeps the leading zero byte from
// ending the string, and the literal before "2J" is split because the 2 would otherwise be read as
// part of the hexadecimal escape.
const EscapeCase kEscapeCases[] = {
    {"TitleSequence", "'\x1b]0;x\a'", R"('\033]0;x\a')"},
    {"NamedControls", "\a\b\t\n\v\f\r", R"(\a\b\t\n\v\f\r)"},
    {"OtherControls", std::string("\0\x01\x1f\x7f", 4), R"(\000\001\037\177)"},
    {"Backslash", R"(a\b)", R"(a\\b)"},
    {"PlainText", "'abc 42' is not a valid integer value.", "'abc 42' is not a valid integer value."},
    {"Utf8Stays", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"},
    {"C1ControlInUtf8",
     "\xc2\x9b"
     "2J",
     R"(\302\2332J)"},
    {"FirstPrintableAfterC1", "\xc2\xa0", "\xc2\xa0"},
    {"StrayBytes", "\x9b\xff", R"(\233\377)"},
    {"CutSequence", "\xe2\x82", R"(\342\202)"},
    {"Overlong", "\xc0\xaf", R"(\300\257)"},
    {"Surrogate", "\xed\xa0\x80", R"(\355\240\200)"},
    {"BeyondUnicode", "\xf4\x90\x80\x80", R"(\364\220\200\200)"},
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, Escapes, ::testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Escapes, AsCoreutilsQuoteFileNames) {
  EXPECT_EQ(EscapeControlCharacters(GetParam().text), GetParam().escaped);
}

// The flag says whether the line goes to a terminal. Elsewhere the message passes unchanged, so a
// file or pipe receives the exact bytes.
TEST(ErrorLines, NameTheProgramAndEscapeOnlyForATerminal) {
  const std::string message = "'\x1b]0;x\a' is not a valid integer value.";
  EXPECT_EQ(ErrorLine(message, false), "vellomar-cli: " + message + "\n");
  // The line end is real and not a written-out \n: the escaping covers the message and not the
  // finished line.
  EXPECT_EQ(ErrorLine(message, true), R"(vellomar-cli: '\033]0;x\a' is not a valid integer value.)"
                                      "\n");
}

// Gives each test a fresh pipe and closes whatever ends the test has left open.
class PipeFixture : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body but still call TearDown, which
  // then finds both entries at -1.
  void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
  void TearDown() override {
    for (const int fd : fds_) {
      // A test that closes an end itself must set its entry to -1. Otherwise the number would be
      // closed twice, and by then it might belong to another descriptor.
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  // Returns only at end of file or on an error, so the write end has to be closed at some point or
  // the call blocks for good.
  std::string ReadAll() {
    std::string all;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fds_[0], buffer, sizeof buffer)) > 0) {
      all.append(buffer, static_cast<std::size_t>(got));
    }
    return all;
  }
  // As pipe() fills them: index 0 is the read end, index 1 the write end.
  int fds_[2] = {-1, -1};
};

using WriteAllTo = PipeFixture;

TEST_F(WriteAllTo, PipeGetsEveryPartInOrder) {
  // Larger than a pipe's buffer in total, so writes come back partial while the reader drains.
  const std::string big(300000, 'x');
  std::string read;
  // The reader has to run before the write starts: the 300003 bytes don't fit in the pipe, and
  // WriteAll would wait for ever with nobody reading.
  std::thread reader([&] { read = ReadAll(); });
  // The empty part must neither stop the writing nor count as a failure; the line end after it
  // shows that.
  const int error = WriteAll(fds_[1], {"2,", big, "", "\n"});
  ::close(fds_[1]);
  // Tells TearDown that this end is closed already. The close has to come before the join, since
  // the reader waits for end of file.
  fds_[1] = -1;
  reader.join();
  EXPECT_EQ(error, 0);
  // 3 is the two characters of "2," and the line end. The text is read only after the join, when
  // the reader thread no longer writes to it.
  EXPECT_EQ(read.size(), big.size() + 3);
  EXPECT_EQ(read, "2," + big + "\n");
}

TEST(WriteAll, ReportsTheFailure) {
  // On Linux this device opens normally and fails each write with ENOSPC, which imitates a full
  // disk.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(WriteAll(full, {"2,7\n"}), ENOSPC);
  ::close(full);
  // The result is the errno value itself, with 0 for success; a descriptor of -1 gives EBADF.
  EXPECT_EQ(WriteAll(-1, {"2,7\n"}), EBADF);
}

}  // namespace
}  // namespace vellomar
