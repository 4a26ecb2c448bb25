#include "cli/CliRun.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "cli/AvailableProcessors.h"
#include "cli/CliArguments.h"
#include "cli/ErrorLine.h"
#include "cli/KernelChoice.h"
#include "cli/ProcessUsage.h"
#include "cli/ProgressLine.h"
#include "cli/ProgressTicker.h"
#include "cli/ReferenceCheck.h"
#include "cli/ReplacedFile.h"
#include "cli/RunFigures.h"
#include "cli/RunStatistics.h"
#include "cli/SeriesDigits.h"
#include "cli/SignalReport.h"
#include "cli/WriteAll.h"
#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
#include "engine/ProcessorFeatures.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/ExceptionReport.h"
#include "runtime/Exceptions.h"
#include "timing/TimeText.h"
#include "ui/DigitCount.h"

namespace vellomar {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A write of the digits that failed, with its errno; it ends the run, from inside the engine too.
struct OutputFailed {
  int error;
};

// Whether a failed write means that the reader went away and the run ends quietly.
bool ReaderGone(const CliStreams& streams, int error) {
  return error == EPIPE && streams.quietOnClosedPipe;
}

// How the run ends and what --json says of it; the error lines go through it. With the JSON on standard
// error a failure is told in the JSON's "error" alone, so that standard error holds nothing but the JSON.
class RunReport {
 public:
  RunReport(const CliArguments& arguments, const CliStreams& streams)
      : arguments_(arguments), streams_(streams) {}

  RunFigures figures;

  bool JsonOnStandardError() const { return arguments_.json && arguments_.jsonFile.empty(); }

  // An error line on standard error, unless the JSON takes its place; the message goes into the JSON.
  void Error(std::string_view message, bool withUsage = false) {
    figures.error = message;
    if (!JsonOnStandardError()) {
      WriteAll(streams_.err, {ErrorLine(message, streams_.errIsTerminal), withUsage ? UsageText() : ""});
    }
  }

  // The status for a failed write, reported unless the reader went away.
  int WriteFailure(int error, const std::string& where = "") {
    const std::string message = "write error: " + where + std::strerror(error);
    if (ReaderGone(streams_, error)) {
      figures.error = message;
      return kExitReaderGone;
    }
    Error(message);
    return kExitFailure;
  }

  // The JSON with the process's CPU time and memory as of now.
  std::string Json(int status) {
    figures.status = status;
    const ProcessUsage usage = CurrentProcessUsage();
    figures.cpuUserSeconds = usage.userSeconds;
    figures.cpuSystemSeconds = usage.systemSeconds;
    figures.peakResidentBytes = usage.peakResidentBytes;
    return RunFiguresJson(figures);
  }

 private:
  const CliArguments& arguments_;
  const CliStreams& streams_;
};

int WriteToStandardOutput(const CliStreams& streams, const std::string& text) {
  const int error = WriteAll(streams.out, {text});
  if (error == 0) {
    return 0;
  }
  if (ReaderGone(streams, error)) {
    return kExitReaderGone;
  }
  WriteAll(streams.err,
           {ErrorLine(std::string("write error: ") + std::strerror(error), streams.errIsTerminal)});
  return kExitFailure;
}

// The last lines on standard error: a failure there is reported where it can be, which for a reader that
// went away is nowhere.
int WriteToStandardError(const CliStreams& streams, std::initializer_list<std::string_view> parts) {
  const int error = WriteAll(streams.err, parts);
  if (error == 0) {
    return 0;
  }
  return ReaderGone(streams, error) ? kExitReaderGone : kExitFailure;
}

// The digits with the time spent writing them, summed over every write.
class TimedOutput {
 public:
  TimedOutput(int fd, TickCounter& counter) : fd_(fd), counter_(counter) {}

  void Write(std::string_view first, std::string_view second = {}) {
    const std::int64_t start = counter_.QueryPerformanceCounter();
    const int error = WriteAll(fd_, {first, second});
    ticks_ += counter_.QueryPerformanceCounter() - start;
    if (error != 0) {
      throw OutputFailed{error};
    }
  }

  std::int64_t Ticks() const { return ticks_; }

 private:
  int fd_;
  TickCounter& counter_;
  std::int64_t ticks_ = 0;
};

// Where --verify's GMP reports that it cannot allocate: the run's out-of-memory line and JSON, made before
// GMP starts. GMP cannot unwind, so this ends the process; the digits are written and the bar is gone by
// then, and a file of digits not yet in place is removed.
int g_verifyReportFd = -1;
std::string g_verifyOutOfMemoryLine;
int g_verifyJsonFd = -1;
std::string g_verifyOutOfMemoryJson;
std::string g_verifyJsonTemporary;
std::string g_verifyJsonTarget;

void WriteFully(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written <= 0) {
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}

[[noreturn]] void VerifyOutOfMemory() {
  WriteFully(g_verifyReportFd, g_verifyOutOfMemoryLine);
  if (g_verifyJsonFd >= 0) {
    WriteFully(g_verifyJsonFd, g_verifyOutOfMemoryJson);
    if (!g_verifyJsonTemporary.empty()) {
      ::rename(g_verifyJsonTemporary.c_str(), g_verifyJsonTarget.c_str());
    }
  }
  RemovePendingFiles();
  ::_exit(kExitFailure);
}

// Whether the bar is drawn: only on a terminal that takes escape sequences; by default not with --quiet and
// not with --stream (the digits' reader, a pager perhaps, may share the terminal), and never when streamed
// digits go to the terminal themselves, as they would break into it.
bool DrawsBar(const CliArguments& arguments, const CliStreams& streams) {
  if (!streams.errIsTerminal || streams.dumbTerminal ||
      (arguments.stream && streams.outIsTerminal && arguments.outputFile.empty())) {
    return false;
  }
  switch (arguments.progress) {
    case CliArguments::Progress::kOn:
      return true;
    case CliArguments::Progress::kOff:
      return false;
    case CliArguments::Progress::kAuto:
      break;
  }
  return !arguments.quiet && !arguments.stream;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a run needs that RunCli has worked out before it.
struct RunSetting {
  std::int32_t count = 0;
  int threads = 1;
  const DigitKernel* kernel = nullptr;
  int outFd = -1;
  // The decimals of --check's file; empty without it.
  std::string reference;
  // The JSON file, where --json=FILE asks for one; for the out-of-memory end of --verify.
  const ReplacedFile* jsonFile = nullptr;
};

// The warm-up and counted runs, the digits written once, the checks and the last lines.
int Calculate(const CliArguments& arguments, const RunSetting& setting, const CliStreams& streams,
              TickCounter& counter, const CliHooks& hooks, RunReport& report) {
  ProgressLine line(streams.err, DrawsBar(arguments, streams));
  RunFigures& figures = report.figures;
  try {
    const std::int32_t count = setting.count;
    RemainderArray remainders;
    TimedOutput output(setting.outFd, counter);
    const std::int64_t frequency = counter.QueryPerformanceFrequency();
    std::string first;
    std::size_t streamed = 0;
    // The counted runs' computations as counter readings, the writes inside them taken off; turned into
    // seconds only where they are reported, so that a quiet run never needs the counter's frequency.
    std::vector<std::pair<std::int64_t, std::int64_t>> counted;
    const int total = arguments.warmup + arguments.runs;
    for (int run = 0; run < total; ++run) {
      // Streamed by the first run alone: the digits go out once.
      const bool streaming = arguments.stream && run == 0;
      const ProcessUsage usageBefore = CurrentProcessUsage();
      const std::int64_t writtenBefore = output.Ticks();
      const std::int64_t startTicks = counter.QueryPerformanceCounter();
      std::string result;
      int threadsUsed = 1;
      {
        // Ended before anything else uses the line.
        ProgressTicker ticker(line, count);
        const DigitsReceiver progress = [&](std::int32_t done, std::string_view textSoFar) {
          ticker.Point(done);
          if (streaming) {
            output.Write(textSoFar.substr(streamed));
            streamed = textSoFar.size();
          }
        };
        result = ComputeEDigitsParallelWith(*setting.kernel, count, remainders, setting.threads, progress,
                                            &threadsUsed);
      }
      const std::int64_t computeEndTicks = counter.QueryPerformanceCounter();
      const ProcessUsage usageAfter = CurrentProcessUsage();
      figures.threads = threadsUsed;
      // Freed before the output, which may take long, and before the next run sizes its own.
      RemainderArray().swap(remainders);
      if (hooks.afterComputation) {
        hooks.afterComputation(result);
      }
      if (run >= arguments.warmup) {
        // The writes made so far lie inside the computation and are not part of it.
        counted.emplace_back(startTicks + (output.Ticks() - writtenBefore), computeEndTicks);
        figures.userTimes.push_back(usageAfter.userSeconds - usageBefore.userSeconds);
        figures.systemTimes.push_back(usageAfter.systemSeconds - usageBefore.systemSeconds);
      }
      if (run == 0) {
        first = std::move(result);
      } else if (result != first) {
        line.Clear();
        report.Error("run " + std::to_string(run + 1) +
                     " gave other digits than the first: first difference at " + "decimal place " +
                     std::to_string(FirstDifferentDecimal(result, first.substr(2))));
        return kExitVerifyFailed;
      }
    }
    // The bar shares the terminal with the result, so it goes first; clearing it is in neither interval.
    line.Clear();
    output.Write(std::string_view(first).substr(streamed), "\n");
    if (arguments.json || !arguments.quiet) {
      for (const auto& [from, to] : counted) {
        figures.times.push_back(static_cast<double>(ElapsedSeconds(from, to, frequency)));
      }
      figures.computationSeconds = ElapsedSeconds(counted.back().first, counted.back().second, frequency);
      figures.outputSeconds = ElapsedSeconds(0, output.Ticks(), frequency);
    }

    // The checks come after the last counter reading, so that they are in neither interval.
    const auto checkStart = std::chrono::steady_clock::now();
    if (arguments.verify) {
      g_verifyReportFd = streams.err;
      const std::string outOfMemory = ErrorBoxText(ExceptionMessage(std::bad_alloc()));
      g_verifyOutOfMemoryLine =
          report.JsonOnStandardError() ? "" : ErrorLine(outOfMemory, streams.errIsTerminal);
      if (arguments.json) {
        RunFigures atTheEnd = figures;
        atTheEnd.error = outOfMemory;
        g_verifyJsonFd = setting.jsonFile != nullptr ? setting.jsonFile->Fd() : streams.err;
        g_verifyJsonTemporary = setting.jsonFile != nullptr ? setting.jsonFile->TemporaryPath() : "";
        g_verifyJsonTarget = setting.jsonFile != nullptr ? setting.jsonFile->TargetPath() : "";
        std::swap(report.figures, atTheEnd);
        g_verifyOutOfMemoryJson = report.Json(kExitFailure);
        std::swap(report.figures, atTheEnd);
      }
      const std::string expected = ComputeEDigitsBySeries(count, &VerifyOutOfMemory);
      g_verifyJsonFd = -1;
      figures.verified = first == expected;
      if (!*figures.verified) {
        report.Error("verification failed: first difference at decimal place " +
                     std::to_string(FirstDifferentDecimal(first, expected.substr(2))));
      }
    }
    if (!arguments.checkFile.empty()) {
      const std::size_t difference = FirstDifferentDecimal(first, setting.reference);
      figures.checked = difference == 0;
      if (difference != 0) {
        report.Error("check against '" + arguments.checkFile +
                     "' failed: first difference at decimal place " + std::to_string(difference));
      }
    }
    if (arguments.verify || !arguments.checkFile.empty()) {
      figures.checkSeconds = SecondsSince(checkStart);
    }
    const bool wrong = figures.verified == false || figures.checked == false;
    const int status = wrong ? kExitVerifyFailed : line.Failed() ? kExitFailure : 0;
    if (!arguments.json && !arguments.quiet && !wrong) {
      const std::size_t decimals = first.size() - 2;
      std::string lines;
      if (figures.verified) {
        lines += "verified: " + std::to_string(decimals) + " digits\n";
      }
      if (figures.checked) {
        lines += "checked: " + std::to_string(decimals) + " digits against '" + arguments.checkFile + "'\n";
      }
      if (arguments.verbose) {
        lines += std::string("kernel: ") + setting.kernel->name +
                 ", threads: " + std::to_string(*figures.threads) + " of " + std::to_string(setting.threads) +
                 ", processor: " + figures.processor + "\n";
      }
      if (arguments.runsGiven) {
        const RunStatistics statistics = ComputeRunStatistics(figures.times);
        lines += "runs: " + std::to_string(figures.times.size()) + ", min " + FormatSeconds(statistics.min) +
                 " s / median " + FormatSeconds(statistics.median) + " s / max " +
                 FormatSeconds(statistics.max) + " s\n";
      }
      const int error = WriteToStandardError(
          streams, {lines, BuildTimeText(*figures.computationSeconds, *figures.outputSeconds), "\n"});
      if (error != 0) {
        return error;
      }
    }
    return status;
  } catch (const OutputFailed& failure) {
    line.Clear();
    return report.WriteFailure(failure.error,
                               arguments.outputFile.empty() ? "" : arguments.outputFile + ": ");
  } catch (const Exception& error) {
    line.Clear();
    report.Error(ErrorBoxText(ExceptionMessage(error)));
  } catch (const std::bad_alloc& error) {
    line.Clear();
    report.Error(ErrorBoxText(ExceptionMessage(error)));
  }
  return kExitFailure;
}

// The JSON for a run that a signal ends, as the handler writes it: what the run was set to do, no times.
std::string SignalJson(int signal, const void* context) {
  RunReport& report = *static_cast<RunReport*>(const_cast<void*>(context));
  RunFigures saved = report.figures;
  report.figures.error = std::string("ended by signal ") + sigabbrev_np(signal);
  std::string text = report.Json(128 + signal);
  report.figures = std::move(saved);
  return text;
}

// Everything after the arguments are read but the JSON: the checks of the setting, the runs, and the file
// of digits put in place when all went well.
int RunChecked(const CliArguments& arguments, const CliStreams& streams, TickCounter& counter,
               const CliHooks& hooks, RunReport& report, const ReplacedFile* jsonFile) {
  RunFigures& figures = report.figures;
  if (arguments.action == CliArguments::Action::kUsageError) {
    report.Error(arguments.problem, true);
    return kExitUsage;
  }
  RunSetting setting;
  setting.jsonFile = jsonFile;
  std::string problem;
  setting.kernel = ChooseDigitKernel(arguments.kernelName, problem);
  if (setting.kernel == nullptr) {
    report.Error(problem);
    return kExitUsage;
  }
  figures.kernel = setting.kernel->name;
  setting.threads = arguments.threads > 0 ? arguments.threads : AvailableProcessors();
  figures.threadsRequested = setting.threads;
  try {
    setting.count = ParseDigitCount(arguments.countText);
  } catch (const EConvertError& error) {
    report.Error(ErrorBoxText(error.Message()));
    return kExitUsage;
  }
  figures.count = setting.count;
  if (arguments.threads == 0) {
    // The default follows the count: one thread where more would not pay.
    setting.threads = DefaultThreadCount(setting.count);
    figures.threadsRequested = setting.threads;
  }
  // Counted only for the JSON: at large counts it takes a while of its own.
  if (arguments.json) {
    figures.terms = CountSeriesTerms(setting.count);
  }
  if (!arguments.checkFile.empty() &&
      !ReadReferenceDecimals(arguments.checkFile, setting.count, setting.reference, problem)) {
    report.Error(problem);
    return kExitUsage;
  }
  ReplacedFile output;
  setting.outFd = streams.out;
  if (!arguments.outputFile.empty()) {
    if (const int error = output.Open(arguments.outputFile); error != 0) {
      report.Error("cannot write '" + arguments.outputFile + "': " + std::strerror(error));
      return kExitFailure;
    }
    setting.outFd = output.Fd();
  }
  std::optional<SignalReport> signals;
  if (arguments.json || !arguments.outputFile.empty()) {
    const int jsonFd = !arguments.json ? -1 : jsonFile != nullptr ? jsonFile->Fd() : streams.err;
    signals.emplace(jsonFd, jsonFile != nullptr ? jsonFile->TemporaryPath() : "",
                    jsonFile != nullptr ? jsonFile->TargetPath() : "", &SignalJson, &report);
  }
  const int status = Calculate(arguments, setting, streams, counter, hooks, report);
  if (status == 0 && !arguments.outputFile.empty()) {
    if (const int error = output.Commit(); error != 0) {
      return report.WriteFailure(error, arguments.outputFile + ": ");
    }
  }
  return status;
}

// The run and, with --json, its JSON, whatever the outcome.
int RunWithReport(const CliArguments& arguments, const CliStreams& streams, TickCounter& counter,
                  const CliHooks& hooks, RunReport& report) {
  ReplacedFile jsonFile;
  const bool toFile = arguments.json && !arguments.jsonFile.empty();
  if (toFile) {
    if (const int error = jsonFile.Open(arguments.jsonFile); error != 0) {
      WriteAll(streams.err, {ErrorLine("cannot write '" + arguments.jsonFile + "': " + std::strerror(error),
                                       streams.errIsTerminal)});
      return kExitFailure;
    }
  }
  if (arguments.json || arguments.verbose) {
    report.figures.processor = ProcessorModel();
    report.figures.operatingSystem = OperatingSystemName();
  }
  report.figures.warmup = arguments.warmup;
  int status = RunChecked(arguments, streams, counter, hooks, report, toFile ? &jsonFile : nullptr);
  if (!arguments.json) {
    return status;
  }
  const std::string text = report.Json(status);
  if (!toFile) {
    const int error = WriteToStandardError(streams, {text});
    return status != 0 ? status : error;
  }
  int error = WriteAll(jsonFile.Fd(), {text});
  if (error == 0) {
    error = jsonFile.Commit();
  }
  if (error != 0) {
    WriteAll(streams.err, {ErrorLine("write error: " + arguments.jsonFile + ": " + std::strerror(error),
                                     streams.errIsTerminal)});
    return status != 0 ? status : kExitFailure;
  }
  return status;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, const CliStreams& streams, TickCounter& counter,
           const CliHooks& hooks) {
  const CliArguments arguments = ParseCliArguments(args);
  switch (arguments.action) {
    case CliArguments::Action::kHelp:
      return WriteToStandardOutput(streams, HelpText());
    case CliArguments::Action::kVersion:
      return WriteToStandardOutput(streams, VersionText());
    case CliArguments::Action::kListKernels:
      return WriteToStandardOutput(streams, RunnableKernelList());
    case CliArguments::Action::kUsageError:
    case CliArguments::Action::kRun:
      break;
  }
  RunReport report(arguments, streams);
  return RunWithReport(arguments, streams, counter, hooks, report);
}

}  // namespace vellomar
