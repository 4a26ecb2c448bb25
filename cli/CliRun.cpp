#include "cli/CliRun.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "cli/CliArguments.h"
#include "cli/ErrorLine.h"
#include "cli/ProgressLine.h"
#include "cli/SeriesDigits.h"
#include "cli/WriteAll.h"
#include "engine/EDigits.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/ExceptionReport.h"
#include "runtime/Exceptions.h"
#include "timing/TimeText.h"
#include "ui/DigitCount.h"

namespace vellomar {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A write to standard output that failed, with its errno; it ends the run, from inside the engine too.
struct OutputFailed {
  int error;
};

// Reports on standard error; there is nowhere left to report a failure of that write itself.
void Report(const CliStreams& streams, std::string_view message) {
  WriteAll(streams.err, {ErrorLine(message, streams.errIsTerminal)});
}

void ReportWriteError(const CliStreams& streams, int error) {
  Report(streams, std::string("write error: ") + std::strerror(error));
}

int WriteToStandardOutput(const CliStreams& streams, const std::string& text) {
  const int error = WriteAll(streams.out, {text});
  if (error != 0) {
    ReportWriteError(streams, error);
    return kExitFailure;
  }
  return 0;
}

// The digits on standard output with the time spent writing them, summed over every write.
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

// The decimal place (from 1) of the first difference between two result texts, 0 for one in "2,".
std::size_t FirstDifferentDecimal(const std::string& result, const std::string& expected) {
  const auto [mismatch, unused] =
      std::mismatch(result.begin(), result.end(), expected.begin(), expected.end());
  const auto position = static_cast<std::size_t>(mismatch - result.begin());
  return position < 2 ? 0 : position - 1;
}

int Calculate(const CliArguments& arguments, int threads, const CliStreams& streams, TickCounter& counter,
              const CliHooks& hooks) {
  // Streamed digits on the terminal show the progress themselves, and a bar would break into them.
  const bool bar = streams.errIsTerminal && !arguments.quiet && !(arguments.stream && streams.outIsTerminal);
  ProgressLine line(streams.err, bar);
  try {
    const std::int32_t count = ParseDigitCount(arguments.countText);
    RemainderArray remainders;
    TimedOutput output(streams.out, counter);
    const std::int64_t frequency = counter.QueryPerformanceFrequency();
    const std::int64_t startTicks = counter.QueryPerformanceCounter();
    std::size_t streamed = 0;
    const DigitsReceiver progress = [&](std::int32_t done, std::string_view textSoFar) {
      if (line.Enabled()) {
        line.Show(done, count, ElapsedSeconds(startTicks, counter.QueryPerformanceCounter(), frequency));
      }
      if (arguments.stream) {
        output.Write(textSoFar.substr(streamed));
        streamed = textSoFar.size();
      }
    };
    std::string result = ComputeEDigitsParallel(count, remainders, threads, progress);
    const std::int64_t computeEndTicks = counter.QueryPerformanceCounter();
    // The writes made so far lie inside the computation and are not part of it.
    const std::int64_t writtenWhileComputing = output.Ticks();
    // Freed before the output, which may take long; nothing reads the remainders any more.
    RemainderArray().swap(remainders);
    if (hooks.afterComputation) {
      hooks.afterComputation(result);
    }

    // The bar shares the terminal with the result, so it goes first; clearing it is in neither interval.
    line.Clear();
    output.Write(std::string_view(result).substr(streamed), "\n");

    if (arguments.verify) {
      // After the last counter reading, so that the check is in neither interval.
      const std::string expected = ComputeEDigitsBySeries(count);
      if (result != expected) {
        Report(streams, "verification failed: first difference at decimal place " +
                            std::to_string(FirstDifferentDecimal(result, expected)));
        return kExitVerifyFailed;
      }
    }
    if (!arguments.quiet) {
      const long double computeSeconds =
          ElapsedSeconds(startTicks + writtenWhileComputing, computeEndTicks, frequency);
      const long double displaySeconds = ElapsedSeconds(0, output.Ticks(), frequency);
      const std::string verified =
          arguments.verify ? "verified: " + std::to_string(result.size() - 2) + " digits\n" : "";
      if (WriteAll(streams.err, {verified, BuildTimeText(computeSeconds, displaySeconds), "\n"}) != 0) {
        return kExitFailure;
      }
    }
    return line.Failed() ? kExitFailure : 0;
  } catch (const EConvertError& error) {
    // Only the count conversion raises it, before anything else is written.
    Report(streams, ErrorBoxText(error.Message()));
    return kExitUsage;
  } catch (const OutputFailed& failure) {
    line.Clear();
    ReportWriteError(streams, failure.error);
  } catch (const Exception& error) {
    line.Clear();
    Report(streams, ErrorBoxText(ExceptionMessage(error)));
  } catch (const std::bad_alloc& error) {
    line.Clear();
    Report(streams, ErrorBoxText(ExceptionMessage(error)));
  }
  return kExitFailure;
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
    case CliArguments::Action::kUsageError:
      WriteAll(streams.err, {ErrorLine(arguments.problem, streams.errIsTerminal), UsageText()});
      return kExitUsage;
    case CliArguments::Action::kRun:
      break;
  }
  const int threads = arguments.threads > 0 ? arguments.threads : AvailableProcessors();
  return Calculate(arguments, threads, streams, counter, hooks);
}

}  // namespace vellomar
