#include "cli/CliArguments.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vellomar {

namespace {

// A thread count: decimal digits only, 1..kMaxCliThreads; 0 when it is none.
int ParseThreadCount(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0 && value >= 1 && value <= kMaxCliThreads ? static_cast<int>(value) : 0;
}

// Values of the long options without a short form.
enum : int {
  kVersionOption = 256,
  kStreamOption,
  kVerifyOption,
  kThreadsOption,
  kJsonOption,
  kProgressOption,
  kNoProgressOption
};

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"json", no_argument, nullptr, kJsonOption},
    {"no-progress", no_argument, nullptr, kNoProgressOption},
    {"progress", no_argument, nullptr, kProgressOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"stream", no_argument, nullptr, kStreamOption},
    {"threads", required_argument, nullptr, kThreadsOption},
    {"verify", no_argument, nullptr, kVerifyOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// What getopt writes to stderr while this lives goes into memory instead, so that its texts reach the
// stream the run reports to. stderr is a plain variable in glibc; the arguments are read before any other
// thread exists.
class CapturedStandardError {
 public:
  CapturedStandardError() : memory_(::open_memstream(&text_, &size_)), saved_(stderr) {
    if (memory_ != nullptr) {
      stderr = memory_;
    }
  }
  ~CapturedStandardError() {
    Release();
    std::free(text_);
  }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  // Everything written so far; stderr is itself again from here on.
  std::string Take() {
    Release();
    return text_ != nullptr ? std::string(text_, size_) : std::string();
  }

 private:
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
  const std::string prefix = std::string(kCliProgramName) + ": ";
  if (message.rfind(prefix, 0) == 0) {
    message.erase(0, prefix.size());
  }
  while (!message.empty() && message.back() == '\n') {
    message.pop_back();
  }
  return message.empty() ? "invalid option" : message;
}

}  // namespace

CliArguments ParseCliArguments(const std::vector<std::string>& args) {
  CliArguments result;
  // getopt reorders the pointers (operands after options), never the texts; it reports as argv[0].
  std::string programName = kCliProgramName;
  std::vector<std::string> texts(args);
  std::vector<char*> argv{programName.data()};
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;

  CapturedStandardError errors;
  optind = 0;  // glibc's full re-initialisation, so that every call parses from the start
  opterr = 1;
  for (;;) {
    const int option = ::getopt_long(argc, argv.data(), "hq", kLongOptions, nullptr);
    if (option == -1) {
      break;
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
        break;
      case kProgressOption:
        result.progress = CliArguments::Progress::kOn;
        break;
      case kNoProgressOption:
        result.progress = CliArguments::Progress::kOff;
        break;
      case kThreadsOption:
        result.threads = ParseThreadCount(optarg);
        if (result.threads == 0) {
          result.problem = "invalid thread count '" + std::string(optarg) + "' (1.." +
                           std::to_string(kMaxCliThreads) + ")";
          return result;
        }
        break;
      default:
        result.problem = ProblemFromGetopt(errors.Take());
        return result;
    }
  }

  const int operands = argc - optind;
  if (operands == 0) {
    result.problem = "missing digit count";
  } else if (operands > 1) {
    result.problem = std::string("extra operand '") + argv[optind + 1] + "'";
  } else {
    result.action = CliArguments::Action::kRun;
    result.countText = argv[optind];
  }
  return result;
}

std::string UsageText() {
  return std::string("Try '") + kCliProgramName + " --help' for more information.\n";
}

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
         "      --json         write the run's figures as one JSON object on one line\n"
         "                       of standard error in place of the times\n"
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
         "the run; the check of --verify is in neither.\n"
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
         " 3  if --verify finds a wrong digit.\n"
         "\n"
         "When the reader of the output goes away (vellomar-cli 99999 | head -c 9), the\n"
         "program ends quietly by SIGPIPE, as other tools do; a signal such as Ctrl+C\n"
         "ends it by that signal.\n";
}

std::string VersionText() {
  return std::string(kCliProgramName) + " (Vellomar) " + VELLOMAR_VERSION +
         "\n"
         "Copyright (C) 2026 The Vellomar developers.\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace vellomar
