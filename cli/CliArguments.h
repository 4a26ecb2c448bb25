#pragma once

#include <string>
#include <vector>

namespace vellomar {

// What the command line asks for.
struct CliArguments {
  enum class Action { kRun, kHelp, kVersion, kListKernels, kUsageError };

  Action action = Action::kUsageError;
  // The digit count operand exactly as given, for ParseDigitCount.
  std::string countText;
  // No time text and no progress bar; errors are still reported.
  bool quiet = false;
  // The digits go out at every progress point instead of all at the end.
  bool stream = false;
  // The digits are checked against an independent computation of e.
  bool verify = false;
  // --threads: 1..kMaxCliThreads, or 0 for every processor the process may run on.
  int threads = 0;
  // The run's figures as one JSON object in place of the time text, on every outcome; into jsonFile when
  // one is given (--json=FILE), else on standard error.
  bool json = false;
  std::string jsonFile;
  // --runs: counted runs (1..kMaxCliRuns), each giving the same digits; runsGiven shows the statistics.
  int runs = 1;
  bool runsGiven = false;
  // --warmup: runs before the counted ones, not counted (0..kMaxCliRuns).
  int warmup = 0;
  // -o/--output: the digits go into this file, replaced in one step, instead of standard output.
  std::string outputFile;
  // --check: the digits are compared with the decimals of this reference file.
  std::string checkFile;
  // --kernel: a digit kernel by name ("help" lists them); empty for the fastest this processor runs.
  std::string kernelName;
  // --verbose: the kernel, the threads and the processor in the human output.
  bool verbose = false;
  // --progress and --no-progress, the last one given; kAuto leaves the bar to where the output goes.
  enum class Progress { kAuto, kOn, kOff };
  Progress progress = Progress::kAuto;
  // For kUsageError: what is wrong, as one line without the program name.
  std::string problem;
};

// Reads the arguments that follow the program name with getopt_long, so that they behave as in other GNU
// tools: bundled short options ("-qh"), unambiguous abbreviations of long ones ("--he"), options before or
// after the operand, and "--" ending the options, after which "-42" or "-x" reach the count conversion.
// "--help" and "--version" take effect where they are met; a lone "-" is an operand. A problem is
// described in getopt's own words; after one, the rest is still read for --json, so that a usage error too
// has its JSON where it was asked for.
CliArguments ParseCliArguments(const std::vector<std::string>& args);

// The line that follows a usage error on standard error, pointing to --help.
std::string UsageText();
// The full help for --help.
std::string HelpText();
// The version in the GNU form: name and version, copyright, licence, no warranty.
std::string VersionText();

inline constexpr const char* kCliProgramName = "vellomar-cli";
inline constexpr int kMaxCliThreads = 1024;
inline constexpr int kMaxCliRuns = 1000000;

}  // namespace vellomar
