// libFuzzer target for ParseCliArguments: the input is a command line, its arguments separated by NUL bytes.
//
// Checked for each input:
//  - nothing is thrown;
//  - a usage error, and only a usage error, names its problem;
//  - a run has its count text among the arguments and every number within its bounds;
//  - --json=FILE implies --json;
//  - a run written back in a canonical form (every option long with "=", then "--" and the count) parses
//    to the same request, so that no option depends on where or how it was given.
// Any violation prints the arguments, the expected and the actual outcome, and aborts, so libFuzzer keeps
// the input as a crash file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "cli/CliArguments.h"

namespace {

using vellomar::CliArguments;

std::string Printable(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) {
    out += " \"";
    for (const char c : arg) {
      const auto code = static_cast<unsigned char>(c);
      if (code >= 32 && code < 127 && c != '\\') {
        out += c;
      } else {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\x%02X", code);
        out += buffer;
      }
    }
    out += "\"";
  }
  return out;
}

// Every field of a request, as one line, to compare and to print.
std::string Describe(const CliArguments& a) {
  return "action " + std::to_string(static_cast<int>(a.action)) + " count '" + a.countText + "' quiet " +
         std::to_string(a.quiet) + " stream " + std::to_string(a.stream) + " verify " +
         std::to_string(a.verify) + " threads " + std::to_string(a.threads) + " json " +
         std::to_string(a.json) + " '" + a.jsonFile + "' runs " + std::to_string(a.runs) + "/" +
         std::to_string(a.runsGiven) + " warmup " + std::to_string(a.warmup) + " output '" + a.outputFile +
         "' check '" + a.checkFile + "' kernel '" + a.kernelName + "' verbose " + std::to_string(a.verbose) +
         " progress " + std::to_string(static_cast<int>(a.progress)) + " problem '" + a.problem + "'";
}

[[noreturn]] void Finding(const std::vector<std::string>& args, const std::string& what,
                          const std::string& actual) {
  std::fprintf(stderr, "ParseCliArguments finding\n  arguments:%s\n  expected: %s\n  actual:   %s\n",
               Printable(args).c_str(), what.c_str(), actual.c_str());
  std::abort();
}

// The same request in one fixed form.
std::vector<std::string> Canonical(const CliArguments& a) {
  std::vector<std::string> args;
  const auto flag = [&args](bool on, const char* name) {
    if (on) {
      args.emplace_back(name);
    }
  };
  flag(a.quiet, "--quiet");
  flag(a.stream, "--stream");
  flag(a.verify, "--verify");
  flag(a.verbose, "--verbose");
  if (a.threads != 0) {
    args.push_back("--threads=" + std::to_string(a.threads));
  }
  if (a.json) {
    args.push_back(a.jsonFile.empty() ? "--json" : "--json=" + a.jsonFile);
  }
  if (a.runsGiven) {
    args.push_back("--runs=" + std::to_string(a.runs));
  }
  if (a.warmup != 0) {
    args.push_back("--warmup=" + std::to_string(a.warmup));
  }
  if (!a.outputFile.empty()) {
    args.push_back("--output=" + a.outputFile);
  }
  if (!a.checkFile.empty()) {
    args.push_back("--check=" + a.checkFile);
  }
  if (!a.kernelName.empty()) {
    args.push_back("--kernel=" + a.kernelName);
  }
  flag(a.progress == CliArguments::Progress::kOn, "--progress");
  flag(a.progress == CliArguments::Progress::kOff, "--no-progress");
  args.emplace_back("--");
  args.push_back(a.countText);
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  if (args.size() > 32) {
    return 0;
  }
  CliArguments parsed;
  try {
    parsed = vellomar::ParseCliArguments(args);
  } catch (const std::exception& error) {
    Finding(args, "no exception", error.what());
  } catch (...) {
    Finding(args, "no exception", "an unknown exception");
  }
  const bool usage = parsed.action == CliArguments::Action::kUsageError;
  if (usage != !parsed.problem.empty()) {
    Finding(args, "a problem exactly for a usage error", Describe(parsed));
  }
  if (!parsed.jsonFile.empty() && !parsed.json) {
    Finding(args, "--json=FILE implying --json", Describe(parsed));
  }
  if (parsed.action != CliArguments::Action::kRun) {
    return 0;
  }
  bool found = false;
  for (const std::string& arg : args) {
    found = found || arg == parsed.countText;
  }
  if (!found || parsed.runs < 1 || parsed.runs > vellomar::kMaxCliRuns || parsed.warmup < 0 ||
      parsed.warmup > vellomar::kMaxCliRuns || parsed.threads < 0 ||
      parsed.threads > vellomar::kMaxCliThreads) {
    Finding(args, "the count among the arguments, every number in bounds", Describe(parsed));
  }
  const std::vector<std::string> canonical = Canonical(parsed);
  const CliArguments again = vellomar::ParseCliArguments(canonical);
  if (Describe(again) != Describe(parsed)) {
    Finding(args, Describe(parsed) + "\n  written as:" + Printable(canonical), Describe(again));
  }
  return 0;
}
