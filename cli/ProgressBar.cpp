#include "cli/ProgressBar.h"

#include <array>
#include <cmath>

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

std::string BuildProgressBarText(std::int32_t done, std::int32_t total, long double elapsedSeconds,
                                 int columns) {
  const std::int64_t percent = std::int64_t{done} * 100 / total;
  const long double leftSeconds = elapsedSeconds * static_cast<long double>(total - done) / done;
  const std::string percentText = std::to_string(percent);
  // Each field with the blanks that part it from what stands before it, in the order they are given up last.
  const std::array<std::string, 4> fields = {
      " " + std::string(3 - percentText.size(), ' ') + percentText + "%",
      "  " + std::to_string(done) + "/" + std::to_string(total) + " digits",
      "  " + FormatDuration(elapsedSeconds) + " elapsed",
      "  " + FormatDuration(leftSeconds) + " left",
  };

  // The widest line that leaves the last column free, less the two brackets.
  const std::int64_t room = std::int64_t{columns} - 1 - 2;
  std::size_t kept = fields.size();
  std::int64_t fieldsLength = 0;
  for (const std::string& field : fields) {
    fieldsLength += static_cast<std::int64_t>(field.size());
  }
  while (kept > 0 && room - fieldsLength < kProgressBarCells) {
    --kept;
    fieldsLength -= static_cast<std::int64_t>(fields[kept].size());
  }
  const std::int64_t cells = room - fieldsLength;
  if (cells < 1) {
    return "";
  }

  const std::int64_t filled = cells * done / total;
  std::string text = "[";
  text.append(static_cast<std::size_t>(filled), '#');
  text.append(static_cast<std::size_t>(cells - filled), '.');
  text += "]";
  for (std::size_t i = 0; i < kept; ++i) {
    text += fields[i];
  }
  return text;
}

std::string ProgressLineUpdate(std::string_view text) {
  std::string bytes = "\r";
  bytes += text;
  bytes += "\x1b[K\r";
  return bytes;
}

}  // namespace vellomar
