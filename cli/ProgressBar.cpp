#include "cli/ProgressBar.h"

#include "timing/TimeText.h"

namespace vellomar {

namespace {
constexpr std::int64_t kBarCells = 20;
}

std::string BuildProgressBarText(std::int32_t done, std::int32_t total, long double elapsedSeconds) {
  // 64 bits, since done * 100 passes the 32-bit range for large counts.
  const std::int64_t filled = std::int64_t{done} * kBarCells / total;
  const std::int64_t percent = std::int64_t{done} * 100 / total;
  const long double leftSeconds = elapsedSeconds * static_cast<long double>(total - done) / done;

  std::string text = "[";
  text.append(static_cast<std::size_t>(filled), '#');
  text.append(static_cast<std::size_t>(kBarCells - filled), '.');
  text += "] ";
  const std::string percentText = std::to_string(percent);
  text.append(3 - percentText.size(), ' ');
  text += percentText + "%  " + std::to_string(done) + "/" + std::to_string(total) + " digits  " +
          FormatSeconds(elapsedSeconds) + " s elapsed  " + FormatSeconds(leftSeconds) + " s left";
  return text;
}

std::string ProgressLineUpdate(std::string_view text, std::size_t previousLength) {
  std::string bytes = "\r";
  bytes += text;
  if (previousLength > text.size()) {
    bytes.append(previousLength - text.size(), ' ');
  }
  return bytes;
}

std::string ProgressLineClear(std::size_t previousLength) {
  std::string bytes = "\r";
  bytes.append(previousLength, ' ');
  bytes += '\r';
  return bytes;
}

}  // namespace vellomar
