#include "cli/CliRun.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "cli/AvailableProcessors.h"
#include "cli/CliArguments.h"
#include "cli/ErrorLine.h"
#include "cli/ProgressLine.h"
#include "cli/ProgressTicker.h"
#include "cli/RunFigures.h"
#include "cli/SeriesDigits.h"
#include "cli/WriteAll.h"
#include "engine/EDigits.h"
#include "engine/EDigitsKernels.h"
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

// Whether a failed write means that the reader went away and the run ends quietly.
bool ReaderGone(const CliStreams& streams, int error) {
  return error == EPIPE && streams.quietOnClosedPipe;
}

// Reports on standard error; there is nowhere left to report a failure of that write itself.
void Report(const CliStreams& streams, std::string_view message) {
  WriteAll(streams.err, {ErrorLine(message, streams.errIsTerminal)});
}

// The status for a failed write, reported unless the reader went away.
int WriteFailure(const CliStreams& streams, int error) {
  if (ReaderGone(streams, error)) {
    return kExitReaderGone;
  }
  Report(streams, std::string("write error: ") + std::strerror(error));
  return kExitFailure;
}

int WriteToStandardOutput(const CliStreams& streams, const std::string& text) {
  const int error = WriteAll(streams.out, {text});
  return error != 0 ? WriteFailure(streams, error) : 0;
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

// Where --verify's GMP reports that it cannot allocate: the run's out-of-memory line, made before GMP
// starts, and the status of any other run out of memory. GMP cannot unwind, so this ends the process; the
// digits are written and the bar is gone by then.
int g_verifyReportFd = -1;
std::string g_verifyOutOfMemoryLine;

[[noreturn]] void VerifyOutOfMemory() {
  [[maybe_unused]] const ssize_t ignored =
      ::write(g_verifyReportFd, g_verifyOutOfMemoryLine.data(), g_verifyOutOfMemoryLine.size());
  ::_exit(kExitFailure);
}

// Whether the bar is drawn: only on a terminal that takes escape sequences; by default not with --quiet and
// not with --stream (the digits' reader, a pager perhaps, may share the terminal), and never when streamed
// digits go to the terminal themselves, as they would break into it.
bool DrawsBar(const CliArguments& arguments, const CliStreams& streams) {
  if (!streams.errIsTerminal || streams.dumbTerminal || (arguments.stream && streams.outIsTerminal)) {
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

int Calculate(const CliArguments& arguments, int threads, const CliStreams& streams, TickCounter& counter,
              const CliHooks& hooks) {
  ProgressLine line(streams.err, DrawsBar(arguments, streams));
  try {
    const std::int32_t count = ParseDigitCount(arguments.countText);
    RemainderArray remainders;
    TimedOutput output(streams.out, counter);
    const std::int64_t frequency = counter.QueryPerformanceFrequency();
    const std::int64_t startTicks = counter.QueryPerformanceCounter();
    std::string result;
    int threadsUsed = 1;
    std::size_t streamed = 0;
    {
      // Ended before anything else uses the line.
      ProgressTicker ticker(line, count);
      const DigitsReceiver progress = [&](std::int32_t done, std::string_view textSoFar) {
        ticker.Point(done);
        if (arguments.stream) {
          output.Write(textSoFar.substr(streamed));
          streamed = textSoFar.size();
        }
      };
      result = ComputeEDigitsParallel(count, remainders, threads > 0 ? threads : DefaultThreadCount(count),
                                      progress, &threadsUsed);
    }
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

    std::optional<bool> verified;
    if (arguments.verify) {
      // After the last counter reading, so that the check is in neither interval.
      g_verifyReportFd = streams.err;
      g_verifyOutOfMemoryLine =
          ErrorLine(ErrorBoxText(ExceptionMessage(std::bad_alloc())), streams.errIsTerminal);
      const std::string expected = ComputeEDigitsBySeries(count, &VerifyOutOfMemory);
      verified = result == expected;
      if (!*verified) {
        Report(streams, "verification failed: first difference at decimal place " +
                            std::to_string(FirstDifferentDecimal(result, expected)));
      }
    }
    const int status = verified == false ? kExitVerifyFailed : line.Failed() ? kExitFailure : 0;
    // Formed only where they are written, so that a quiet run never reads them.
    const auto computeSeconds = [&] {
      return ElapsedSeconds(startTicks + writtenWhileComputing, computeEndTicks, frequency);
    };
    const auto outputSeconds = [&] { return ElapsedSeconds(0, output.Ticks(), frequency); };
    if (arguments.json) {
      RunFigures figures;
      figures.count = count;
      figures.terms = CountSeriesTerms(count);
      figures.threads = threadsUsed;
      figures.kernel = FastestDigitKernel().name;
      figures.computationSeconds = computeSeconds();
      figures.outputSeconds = outputSeconds();
      figures.verified = verified;
      const int error = WriteToStandardError(streams, {RunFiguresJson(figures)});
      return error != 0 ? error : status;
    }
    if (!arguments.quiet && status != kExitVerifyFailed) {
      const long double computation = computeSeconds();
      const long double display = outputSeconds();
      const std::string verifiedLine =
          verified ? "verified: " + std::to_string(result.size() - 2) + " digits\n" : "";
      const int error =
          WriteToStandardError(streams, {verifiedLine, BuildTimeText(computation, display), "\n"});
      if (error != 0) {
        return error;
      }
    }
    return status;
  } catch (const EConvertError& error) {
    // Only the count conversion raises it, before anything else is written.
    Report(streams, ErrorBoxText(error.Message()));
    return kExitUsage;
  } catch (const OutputFailed& failure) {
    line.Clear();
    return WriteFailure(streams, failure.error);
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
  // 0: the default, which follows the count.
  return Calculate(arguments, arguments.threads, streams, counter, hooks);
}

}  // namespace vellomar
