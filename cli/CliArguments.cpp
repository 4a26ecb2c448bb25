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
enum : int { kVersionOption = 256, kStreamOption, kVerifyOption, kThreadsOption };

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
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
  return std::string("Usage: ") + kCliProgramName + " [OPTION]... [--] COUNT\nTry '" + kCliProgramName +
         " --help' for more information.\n";
}

std::string HelpText() {
  return std::string("Usage: ") + kCliProgramName +
         " [OPTION]... [--] COUNT\n"
         "Writes \"2,\" and the first COUNT decimals of e to standard output, followed by a newline, and\n"
         "the computation and output times (\"Zeit: ... s / ... s\") to standard error.\n"
         "\n"
         "COUNT is read like the digit count of the window program: leading blanks, then a decimal number\n"
         "with an optional sign, or a hexadecimal number after \"$\", \"x\" or \"0x\". A count of 0 or less\n"
         "gives \"2,\".\n"
         "\n"
         "  -q, --quiet    write neither the times nor the progress bar\n"
         "      --stream   write the digits at every progress point (each 2000 digits) instead of all at\n"
         "                 the end; the bytes are the same. The output time is then the time spent\n"
         "                 writing, summed, and the computation time the rest of the run\n"
         "      --verify   check the digits against an independent computation of e (the series of\n"
         "                 1/k! summed with GMP by binary splitting) after they are written; write\n"
         "                 \"verified: COUNT digits\" before the times, or the first wrong decimal place\n"
         "                 and exit with status 3. The check is part of neither time\n"
         "      --threads N\n"
         "                 compute on N threads (1..1024; default: every processor this process\n"
         "                 may run on); 1 computes on this thread alone, and below 4000 digits\n"
         "                 one thread is used, as it is faster there\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "  --             end of the options: the next argument is COUNT even if it begins with \"-\"\n"
         "\n"
         "Options may stand before or after COUNT, long ones may be shortened to any unambiguous\n"
         "beginning (\"--str\"), and short ones combined (\"-qh\"). A negative COUNT needs \"--\" before "
         "it.\n"
         "\n"
         "While standard error is a terminal, a progress bar there, fitted to the terminal's width, is\n"
         "updated every 2000 digits and removed before the times; with --stream it is left out when the\n"
         "digits go to the terminal themselves. Error messages written to a terminal show control\n"
         "characters as escapes (\"\\033\").\n"
         "\n"
         "Exit status: 0 on success, 1 when memory or an output fails, 2 for an invalid COUNT or usage,\n"
         "3 when --verify finds a wrong digit.\n";
}

std::string VersionText() {
  return std::string(kCliProgramName) + " " + VELLOMAR_VERSION + "\n";
}

}  // namespace vellomar
