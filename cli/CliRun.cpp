#include "cli/CliRun.h"

#include <cstring>
#include <new>
#include <string_view>

#include "cli/CliArguments.h"
#include "cli/ProgressBar.h"
#include "cli/WriteAll.h"
#include "engine/EDigits.h"
#include "runtime/ExceptionReport.h"
#include "runtime/Exceptions.h"
#include "timing/TimeText.h"
#include "ui/DigitCount.h"

namespace vellomar {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The progress line on standard error. After a failed write it draws no more and remembers the failure,
// which the exit status then shows.
class ProgressLine {
 public:
  ProgressLine(int fd, bool enabled) : fd_(fd), enabled_(enabled) {}

  bool Enabled() const { return enabled_; }
  bool Failed() const { return failed_; }

  void Show(const std::string& text) {
    Write(ProgressLineUpdate(text, length_));
    length_ = text.size();
  }

  void Clear() {
    if (length_ > 0) {
      Write(ProgressLineClear(length_));
      length_ = 0;
    }
  }

 private:
  void Write(const std::string& bytes) {
    if (enabled_ && WriteAll(fd_, {bytes}) != 0) {
      enabled_ = false;
      failed_ = true;
    }
  }

  int fd_;
  bool enabled_;
  bool failed_ = false;
  std::size_t length_ = 0;
};

// Reports on standard error; there is nowhere left to report a failure of that write itself.
void Report(int fd, const std::string& line) {
  WriteAll(fd, {line, "\n"});
}

std::string WriteFailure(std::string_view what, int error) {
  return std::string(kCliProgramName) + ": cannot write " + std::string(what) + ": " + std::strerror(error);
}

int WriteToStandardOutput(const CliStreams& streams, const std::string& text) {
  const int error = WriteAll(streams.out, {text});
  if (error != 0) {
    Report(streams.err, WriteFailure("to standard output", error));
    return kExitFailure;
  }
  return 0;
}

int Calculate(const std::string& countText, bool quiet, int threads, const CliStreams& streams,
              TickCounter& counter) {
  ProgressLine line(streams.err, streams.progressBar && !quiet);
  try {
    const std::int32_t count = ParseDigitCount(countText);
    RemainderArray remainders;
    const std::int64_t frequency = counter.QueryPerformanceFrequency();
    const std::int64_t startTicks = counter.QueryPerformanceCounter();
    ProgressReceiver progress = [](std::int32_t) {};
    if (line.Enabled()) {
      progress = [&](std::int32_t done) {
        const long double elapsed = ElapsedSeconds(startTicks, counter.QueryPerformanceCounter(), frequency);
        line.Show(BuildProgressBarText(done, count, elapsed));
      };
    }
    const std::string result = ComputeEDigitsParallel(count, remainders, threads, progress);
    const std::int64_t computeEndTicks = counter.QueryPerformanceCounter();
    // Freed before the output, which may take long; nothing reads the remainders any more.
    RemainderArray().swap(remainders);

    // The bar shares the terminal with the result, so it goes first; clearing it is in neither interval.
    line.Clear();
    const std::int64_t displayStartTicks = counter.QueryPerformanceCounter();
    const int writeError = WriteAll(streams.out, {result, "\n"});
    const std::int64_t displayEndTicks = counter.QueryPerformanceCounter();
    if (writeError != 0) {
      Report(streams.err, WriteFailure("the digits to standard output", writeError));
      return kExitFailure;
    }

    if (!quiet) {
      const long double computeSeconds = ElapsedSeconds(startTicks, computeEndTicks, frequency);
      const long double displaySeconds = ElapsedSeconds(displayStartTicks, displayEndTicks, frequency);
      if (WriteAll(streams.err, {BuildTimeText(computeSeconds, displaySeconds), "\n"}) != 0) {
        return kExitFailure;
      }
    }
    return line.Failed() ? kExitFailure : 0;
  } catch (const EConvertError& error) {
    // Only the count conversion raises it, before anything else is written.
    Report(streams.err, ErrorBoxText(error.Message()));
    return kExitUsage;
  } catch (const Exception& error) {
    line.Clear();
    Report(streams.err, ErrorBoxText(ExceptionMessage(error)));
  } catch (const std::bad_alloc& error) {
    line.Clear();
    Report(streams.err, ErrorBoxText(ExceptionMessage(error)));
  }
  return kExitFailure;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, const CliStreams& streams, TickCounter& counter) {
  const CliArguments arguments = ParseCliArguments(args);
  switch (arguments.action) {
    case CliArguments::Action::kHelp:
      return WriteToStandardOutput(streams, HelpText());
    case CliArguments::Action::kVersion:
      return WriteToStandardOutput(streams, VersionText());
    case CliArguments::Action::kUsageError:
      WriteAll(streams.err, {kCliProgramName, ": ", arguments.problem, "\n", UsageText()});
      return kExitUsage;
    case CliArguments::Action::kRun:
      break;
  }
  const int threads = arguments.threads > 0 ? arguments.threads : AvailableProcessors();
  return Calculate(arguments.countText, arguments.quiet, threads, streams, counter);
}

}  // namespace vellomar
