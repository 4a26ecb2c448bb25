#include "cli/ProgressBar.h"

#include <cmath>
#include <vector>

namespace vellomar {

std::string FormatDuration(long double seconds) {
  // Far beyond any run, but keeps the conversion to an integer defined.
  constexpr long double kLongest = 1e15L;
  const std::int64_t whole =
      seconds > 0 ? static_cast<std::int64_t>(std::floor(seconds < kLongest ? seconds : kLongest)) : 0;
  const std::int64_t hours = whole / 3600;
  const std::int64_t minutes = whole / 60 % 60;
  const std::int64_t secs = whole % 60;
  auto twoDigits = [](std::int64_t value) {
    return std::string(value < 10 ? "0" : "") + std::to_string(value);
  };
  if (hours > 0) {
    return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(secs);
  }
  return std::to_string(minutes) + ":" + twoDigits(secs);
}

ProgressFigures ProgressFiguresAt(std::int32_t done, std::int32_t total, long double pointSeconds,
                                  long double elapsedSeconds) {
  ProgressFigures figures;
  figures.done = done;
  figures.total = total;
  figures.elapsedSeconds = elapsedSeconds;
  if (done > 0 && pointSeconds > 0) {
    const long double estimate = pointSeconds * static_cast<long double>(total - done) / done;
    const long double left = estimate - (elapsedSeconds - pointSeconds);
    figures.leftSeconds = left > 0 ? left : 0;
    figures.digitsPerSecond = done / pointSeconds;
  }
  return figures;
}

std::string BuildProgressBarText(const ProgressFigures& figures, int columns) {
  const std::int32_t done = figures.done;
  const std::int32_t total = figures.total;
  const std::string percent = std::to_string(std::int64_t{done} * 100 / total) + "%";
  const std::string totalText = std::to_string(total);
  const std::string doneText = std::to_string(done);
  // The digits padded to the total's width, so that the fields after them stand still as the run goes on.
  std::vector<std::string> fields = {
      std::string(4 - percent.size(), ' ') + percent,
      figures.leftSeconds < 0 ? "estimating time left" : FormatDuration(figures.leftSeconds) + " left",
      std::string(totalText.size() - doneText.size(), ' ') + doneText + "/" + totalText + " digits",
  };
  if (figures.digitsPerSecond >= 0) {
    // Far beyond any run, but keeps the conversion to an integer defined.
    const long double rate = figures.digitsPerSecond < 1e15L ? figures.digitsPerSecond : 1e15L;
    fields.push_back(std::to_string(static_cast<std::int64_t>(rate)) + " digits/s");
  }
  fields.push_back(FormatDuration(figures.elapsedSeconds) + " elapsed");

  // The widest line that leaves the last column free; the fields are parted by two blanks.
  const std::int64_t room = std::int64_t{columns} - 1;
  std::string text;
  for (const std::string& field : fields) {
    const std::int64_t length =
        static_cast<std::int64_t>(text.size() + (text.empty() ? 0 : 2) + field.size());
    if (length > room) {
      break;
    }
    text += (text.empty() ? "" : "  ") + field;
  }
  // The bar, its brackets and the blank before the fields.
  const std::int64_t cells = room - static_cast<std::int64_t>(text.size()) - 2 - (text.empty() ? 0 : 1);
  if (cells < kMinProgressBarCells) {
    return text;
  }
  const std::int64_t filled = cells * done / total;
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(cells - filled), '.');
  bar += text.empty() ? "]" : "] ";
  return bar + text;
}

std::string ProgressLineUpdate(std::string_view text) {
  std::string bytes = "\r";
  bytes += text;
  bytes += "\x1b[K\r";
  return bytes;
}

}  // namespace vellomar
