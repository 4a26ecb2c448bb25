#pragma once

#include <string>
#include <vector>

namespace vellomar {

// What the command line asks for.
struct CliArguments {
  enum class Action { kRun, kHelp, kVersion, kUsageError };

  Action action = Action::kUsageError;
  // The digit count operand exactly as given, for ParseDigitCount.
  std::string countText;
  // No time text and no progress bar; errors are still reported.
  bool quiet = false;
  // --threads: 1..kMaxCliThreads, or 0 for every processor the process may run on.
  int threads = 0;
  // For kUsageError: what is wrong, as one line without the program name.
  std::string problem;
};

// Reads the arguments that follow the program name. Options may stand before or after the operand until
// "--", after which every argument is an operand, so that "-42" or "-x" can reach the count conversion.
// "--help" and "--version" take effect where they are met; a lone "-" is an operand.
CliArguments ParseCliArguments(const std::vector<std::string>& args);

// The short usage that follows a usage error on standard error.
std::string UsageText();
// The full help for --help.
std::string HelpText();
// "vellomar-cli <version>\n".
std::string VersionText();

inline constexpr const char* kCliProgramName = "vellomar-cli";
inline constexpr int kMaxCliThreads = 1024;

}  // namespace vellomar
