/*
 * Turns the command line into a CliArguments value and supplies the usage, help and version texts.
 * ParseCliArguments gives a private copy of the arguments to glibc's getopt_long and translates
 * each code it returns into a field of the result. The first problem is kept as text in the result
 * instead of being printed, and the loop then goes on only to look for --json. Because getopt
 * works through globals (optind, opterr, optarg) and writes to stderr, each call resets that state
 * and redirects stderr, so two calls must not overlap.
 */
#include "cli/CliArguments.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vellomar {

namespace {

// A number of decimal digits only within least..most; -1 when it is none.
int ParseBoundedNumber(const std::string& text, int least, int most) {
  // strtol alone would accept leading blanks, a sign and trailing text; this test makes " 4", "+4"
  // and "4x" all give -1.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  // The range is tested on the long, before the cast, so a large value cannot be narrowed into the
  // range. -1 can stand for failure because the callers pass a least of 0 or 1.
  return errno == 0 && value >= least && value <= most ? static_cast<int>(value) : -1;
}

// Values of the long options without a short form.
enum : int {
  // Starts above every character code, so that no value here meets 'h', 'q', 'o' or the '?' getopt
  // returns for an error.
  kVersionOption = 256,
  kStreamOption,
  kVerifyOption,
  kThreadsOption,
  kJsonOption,
  kProgressOption,
  kNoProgressOption,
  kRunsOption,
  kWarmupOption,
  kCheckOption,
  kKernelOption,
  kVerboseOption
};

// A null third member makes getopt_long return the fourth, so --help, --output and --quiet arrive
// as their short letters and share one case each. The optional argument of --json must be
// attached: in "--json FILE" the word FILE is an operand. The row of zeros ends the table.
const option kLongOptions[] = {
    {"check", required_argument, nullptr, kCheckOption},
    {"help", no_argument, nullptr, 'h'},
    {"json", optional_argument, nullptr, kJsonOption},
    {"kernel", required_argument, nullptr, kKernelOption},
    {"no-progress", no_argument, nullptr, kNoProgressOption},
    {"output", required_argument, nullptr, 'o'},
    {"progress", no_argument, nullptr, kProgressOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"runs", required_argument, nullptr, kRunsOption},
    {"stream", no_argument, nullptr, kStreamOption},
    {"threads", required_argument, nullptr, kThreadsOption},
    {"verbose", no_argument, nullptr, kVerboseOption},
    {"verify", no_argument, nullptr, kVerifyOption},
    {"version", no_argument, nullptr, kVersionOption},
    {"warmup", required_argument, nullptr, kWarmupOption},
    {nullptr, 0, nullptr, 0},
};

// What getopt writes to stderr while this lives goes into memory instead, so that its texts reach the
// stream the run reports to. stderr is a plain variable in glibc; the arguments are read before any other
// thread exists.
class CapturedStandardError {
 public:
  // Members are initialised in declaration order, so text_ and size_ have their zeros before
  // open_memstream gets their addresses. If it fails, stderr stays as it was and getopt's messages
  // go there.
  CapturedStandardError() : memory_(::open_memstream(&text_, &size_)), saved_(stderr) {
    if (memory_ != nullptr) {
      stderr = memory_;
    }
  }
  // The stream is closed before its buffer is freed, since closing still writes to the buffer; the
  // buffer itself is left to the caller by open_memstream.
  ~CapturedStandardError() {
    Release();
    std::free(text_);
  }
  // A copy would close the stream and free the buffer twice, and the stream holds the addresses of
  // this object's members.
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  // Everything written so far; stderr is itself again from here on.
  std::string Take() {
    // text_ and size_ are only sure to be current after a flush or close, so the stream is
    // released before they are read.
    Release();
    return text_ != nullptr ? std::string(text_, size_) : std::string();
  }

 private:
  // Runs from both Take and the destructor; the null left in memory_ makes the second call do
  // nothing. stderr is put back first, so that it never points to a closed stream.
  void Release() {
    if (memory_ != nullptr) {
      stderr = saved_;
      std::fclose(memory_);
      memory_ = nullptr;
    }
  }

  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* memory_;
  std::FILE* saved_;
};

// getopt's line "vellomar-cli: <problem>\n" without the program name and the line end.
std::string ProblemFromGetopt(std::string message) {
  // The same constant is passed as argv[0], which is why getopt's message begins with this prefix.
  const std::string prefix = std::string(kCliProgramName) + ": ";
  if (message.rfind(prefix, 0) == 0) {
    message.erase(0, prefix.size());
  }
  while (!message.empty() && message.back() == '\n') {
    message.pop_back();
  }
  // The text must not be empty, because an empty problem means success to ParseCliArguments; it
  // can be empty here when the memory stream could not be opened.
  return message.empty() ? "invalid option" : message;
}

}  // namespace

// args comes without the program name. Options count in their order: --help or --version returns
// at once and hides any mistake after it, while a mistake before it wins.
CliArguments ParseCliArguments(const std::vector<std::string>& args) {
  CliArguments result;
  // getopt reorders the pointers (operands after options), never the texts; it reports as argv[0].
  std::string programName = kCliProgramName;
  // getopt wants writable char pointers, hence the copy. texts must not change once argv points
  // into it.
  std::vector<std::string> texts(args);
  std::vector<char*> argv{programName.data()};
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  // The closing null is not counted: "-q 100" gives four entries in argv and an argc of 3.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;

  CapturedStandardError errors;
  optind = 0;  // glibc's full re-initialisation, so that every call parses from the start
  // An earlier call that met a problem left this at 0.
  opterr = 1;
  // The first problem ends the options' meaning; the rest is read on only for --json (getopt quiet then).
  const auto fail = [&result](std::string problem) {
    if (result.problem.empty()) {
      result.problem = std::move(problem);
      opterr = 0;
    }
  };
  const auto fileName = [&fail](const char* option, const char* text) {
    // getopt accepts "--output=" as an option with an empty argument, so the empty name has to be
    // caught here.
    if (*text == '\0') {
      fail(std::string("empty file name for ") + option);
    }
    return std::string(text);
  };
  const auto number = [&fail](const char* option, const char* text, int least, int most) {
    const int value = ParseBoundedNumber(text, least, most);
    if (value < 0) {
      fail(std::string("invalid ") + option + " '" + text + "' (" + std::to_string(least) + ".." +
           std::to_string(most) + ")");
    }
    // After a failure this is -1 and lands in the result as it is, so problem has to be looked at
    // before the numbers.
    return value;
  };
  for (;;) {
    // Without a leading ':' in the short options, a missing argument is reported by getopt as '?'
    // with a message, like an unknown option.
    const int option = ::getopt_long(argc, argv.data(), "hqo:", kLongOptions, nullptr);
    if (option == -1) {
      break;
    }
    // Null for an option without its argument (and an optional one left out).
    const char* const argument = optarg != nullptr ? optarg : "";
    // With "--runs=0 --json=out 100" the run count is the problem, yet json and jsonFile are still
    // filled in, so that the failure can be reported in that form.
    if (!result.problem.empty()) {
      if (option == kJsonOption) {
        result.json = true;
        result.jsonFile = optarg != nullptr ? optarg : "";
      }
      continue;
    }
    switch (option) {
      case 'h':
        result.action = CliArguments::Action::kHelp;
        return result;
      case kVersionOption:
        result.action = CliArguments::Action::kVersion;
        return result;
      case 'q':
        result.quiet = true;
        break;
      case kStreamOption:
        result.stream = true;
        break;
      case kVerifyOption:
        result.verify = true;
        break;
      case kJsonOption:
        result.json = true;
        // Tests optarg and not argument, which is "" in both cases: a bare --json is valid,
        // "--json=" is an empty file name.
        result.jsonFile = optarg != nullptr ? fileName("--json", argument) : "";
        break;
      case kProgressOption:
        result.progress = CliArguments::Progress::kOn;
        break;
      case kNoProgressOption:
        result.progress = CliArguments::Progress::kOff;
        break;
      case kThreadsOption:
        result.threads = ParseBoundedNumber(argument, 1, kMaxCliThreads);
        if (result.threads < 0) {
          // Unlike the counts below, a refused thread count goes back to 0 and does not stay -1.
          result.threads = 0;
          fail("invalid thread count '" + std::string(argument) + "' (1.." + std::to_string(kMaxCliThreads) +
               ")");
        }
        break;
      case kRunsOption:
        result.runs = number("run count", argument, 1, kMaxCliRuns);
        // Tells an explicit --runs=1 from no --runs at all.
        result.runsGiven = true;
        break;
      case kWarmupOption:
        result.warmup = number("warm-up count", argument, 0, kMaxCliRuns);
        break;
      case 'o':
        result.outputFile = fileName("--output", argument);
        break;
      case kCheckOption:
        result.checkFile = fileName("--check", argument);
        break;
      case kKernelOption:
        result.kernelName = argument;
        if (result.kernelName.empty()) {
          fail("empty kernel name; --kernel=help lists them");
        }
        break;
      case kVerboseOption:
        result.verbose = true;
        break;
      default:
        // Reached for '?', at most once per call, since later options take the branch above. Take
        // restores stderr, and fail then silences getopt, so nothing further is printed there.
        fail(ProblemFromGetopt(errors.Take()));
        break;
    }
  }
  // Comes before the operands are counted, so a bad option is reported rather than a missing
  // count.
  if (!result.problem.empty()) {
    return result;
  }
  // Decided after the loop, so a later --help or a bad option still takes effect; no COUNT is
  // needed, and operands are ignored.
  if (result.kernelName == "help") {
    result.action = CliArguments::Action::kListKernels;
    return result;
  }

  // getopt has moved the operands to the end by now and optind is the first of them: for "100 -q",
  // argc 3 and optind 2 leave one.
  const int operands = argc - optind;
  if (operands == 0) {
    result.problem = "missing digit count";
  } else if (operands > 1) {
    result.problem = std::string("extra operand '") + argv[optind + 1] + "'";
  } else {
    result.action = CliArguments::Action::kRun;
    // Kept as text; its form is not checked here.
    result.countText = argv[optind];
  }
  return result;
}

std::string UsageText() {
  return std::string("Try '") + kCliProgramName + " --help' for more information.\n";
}

// The limits and option names are written out, not taken from kMaxCliThreads, kMaxCliRuns,
// kMinDefaultParallelCount or kLongOptions, so a change to any of those has to be repeated here.
std::string HelpText() {
  // Every line within 79 columns, so that an 80-column terminal shows it unwrapped; help2man makes the
  // manual page from it, the "Environment:" and "Exit status:" paragraphs becoming sections of their own.
  return std::string("Usage: ") + kCliProgramName +
         " [OPTION]... [--] COUNT\n"
         "Write \"2,\" and the first COUNT decimals of Euler's number e to standard output,\n"
         "followed by a newline, and the computation and output times to standard error.\n"
         "\n"
         "  -q, --quiet        write neither the times nor the progress bar\n"
         "      --stream       write the digits at every progress point (each 2000\n"
         "                       digits) instead of all at the end, the same bytes\n"
         "      --verify       check the digits after writing them against e computed\n"
         "                       independently (GMP, the series of 1/k! by binary\n"
         "                       splitting); \"verified: COUNT digits\" before the times\n"
         "      --threads=N    compute on N threads (1..1024; default: every processor\n"
         "                       this process may run on, no more than its cgroup's\n"
         "                       CPU quota allows); 1 is the window program's\n"
         "                       engine; by default one thread below 8000 digits, and\n"
         "                       below 4000 digits always\n"
         "      --runs=N       compute N times (1..1000000), each run giving the same\n"
         "                       digits, written once; the least, median and greatest\n"
         "                       computation time on a line before the times\n"
         "      --warmup=K     compute K times more first, not counted (0..1000000)\n"
         "  -o, --output=FILE  write the digits into FILE instead, through a temporary\n"
         "                       file beside it: FILE is replaced only by a whole run\n"
         "      --check=FILE   compare the digits with the first COUNT decimals in FILE\n"
         "                       (\"2,\" and digits, line breaks allowed)\n"
         "      --kernel=NAME  compute with the digit kernel NAME; --kernel=help lists\n"
         "                       those this processor runs\n"
         "      --verbose      name the kernel, the threads and the processor\n"
         "      --json[=FILE]  write the run's figures and outcome, whatever it is, as\n"
         "                       one JSON object on one line of standard error (there\n"
         "                       in place of the times and error lines), or into FILE\n"
         "      --progress     draw the progress bar on a terminal with --stream too\n"
         "      --no-progress  never draw the progress bar\n"
         "  -h, --help         display this help and exit\n"
         "      --version      output version information and exit\n"
         "\n"
         "COUNT is read as the window program reads its digit count: blanks, then a\n"
         "decimal number with an optional sign (-2147483648 to 2147483647), or a\n"
         "hexadecimal one after \"$\", \"x\", \"X\", \"0x\" or \"0X\": at most 8 digits, and\n"
         "from $80000000 on negative, as 32 bits are ($FFFFFFFF is -1). Nothing may\n"
         "follow it, and nothing else is a count (no \"1e6\", \"1,000\" or \"10k\"). A COUNT\n"
         "of 0 or less gives \"2,\"; a negative one needs \"--\" before it.\n"
         "\n"
         "Options may stand before or after COUNT, long ones may be shortened to any\n"
         "unambiguous beginning (\"--str\"), and short ones combined (\"-qh\").\n"
         "\n"
         "The times are \"Zeit: COMPUTATION s / OUTPUT s\". With --stream the output\n"
         "time is the time spent writing, summed, and the computation time the rest of\n"
         "the run; the checks of --verify and --check are in neither. With --runs the\n"
         "times are the last run's.\n"
         "\n"
         "While standard error is a terminal and the program runs in its foreground, a\n"
         "progress bar there shows the percentage, the time left, the digits, the rate\n"
         "and the elapsed time, as many as fit, and is removed before the times. With\n"
         "--stream it is drawn only with --progress (the digits' reader may be a pager\n"
         "on the same terminal), and never when the digits go to that terminal too.\n"
         "Error messages on a terminal show control characters as escapes (\"\\033\").\n"
         "\n"
         "Environment:\n"
         "  TERM=dumb   no progress bar\n"
         "  LC_ALL, LC_NUMERIC, LANG   the decimal separator of the times, in this order\n"
         "\n"
         "Exit status:\n"
         " 0  if OK,\n"
         " 1  if memory or an output fails (a full disk, a closed standard output),\n"
         " 2  if COUNT or an option is invalid,\n"
         " 3  if --verify or --check finds a wrong digit, or a run differs.\n"
         "\n"
         "When the reader of the output goes away (vellomar-cli 99999 | head -c 9), the\n"
         "program ends quietly by SIGPIPE, as other tools do; a signal such as Ctrl+C\n"
         "ends it by that signal.\n";
}

// Begins with a std::string because two plain character strings cannot be joined with +.
std::string VersionText() {
  return std::string(kCliProgramName) + " (Vellomar) " + VELLOMAR_VERSION +
         "\n"
         "Copyright (C) 2026 The Vellomar developers.\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace vellomar
