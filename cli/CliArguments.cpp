#include "cli/CliArguments.h"

#include <cerrno>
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

}  // namespace

CliArguments ParseCliArguments(const std::vector<std::string>& args) {
  CliArguments result;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      result.action = CliArguments::Action::kHelp;
      return result;
    } else if (arg == "--version") {
      result.action = CliArguments::Action::kVersion;
      return result;
    } else if (arg == "--quiet" || arg == "-q") {
      result.quiet = true;
    } else if (arg == "--threads" || arg.rfind("--threads=", 0) == 0) {
      std::string value;
      if (arg == "--threads") {
        if (i + 1 == args.size()) {
          result.problem = "option '--threads' needs a thread count";
          return result;
        }
        value = args[++i];
      } else {
        value = arg.substr(10);
      }
      result.threads = ParseThreadCount(value);
      if (result.threads == 0) {
        result.problem = "invalid thread count '" + value + "' (1.." + std::to_string(kMaxCliThreads) + ")";
        return result;
      }
    } else {
      result.problem = "unknown option '" + arg + "'";
      return result;
    }
  }
  if (operands.empty()) {
    result.problem = "missing digit count";
  } else if (operands.size() > 1) {
    result.problem = "extra operand '" + operands[1] + "'";
  } else {
    result.action = CliArguments::Action::kRun;
    result.countText = operands[0];
  }
  return result;
}

std::string UsageText() {
  return std::string("Usage: ") + kCliProgramName + " [--quiet] [--threads N] [--] COUNT\nTry '" +
         kCliProgramName + " --help' for more information.\n";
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
         "      --threads N\n"
         "                 compute on N threads (1..1024; default: every processor this process\n"
         "                 may run on); 1 computes on this thread alone, and below 4000 digits\n"
         "                 one thread is used, as it is faster there\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "  --             end of the options: the next argument is COUNT even if it begins with \"-\"\n"
         "\n"
         "While standard error is a terminal, a progress bar there is updated every 2000 digits.\n"
         "\n"
         "Exit status: 0 on success, 1 when memory or an output fails, 2 for an invalid COUNT or usage.\n";
}

std::string VersionText() {
  return std::string(kCliProgramName) + " " + VELLOMAR_VERSION + "\n";
}

}  // namespace vellomar
