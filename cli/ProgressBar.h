#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellomar {

// A duration as a clock writes it, in whole seconds cut down: "0:05", "1:23", "1:02:03", "1234:00:00".
// Negative and not-a-number values show as "0:00".
std::string FormatDuration(long double seconds);

// What a progress line shows at one moment of a run of total digits (total > 0).
struct ProgressFigures {
  std::int32_t done = 0;
  std::int32_t total = 1;
  long double elapsedSeconds = 0;
  // Not yet known (negative) until the first progress point.
  long double leftSeconds = -1;
  long double digitsPerSecond = -1;
};

// The figures at elapsedSeconds into the run, the last progress point having been done digits at
// pointSeconds (done 0: none yet). The time left is counted down from the estimate at that point, which
// assumes the remaining digits take as long each as those done: every digit step costs the same number of
// divisions. The rate is that of the digits done.
ProgressFigures ProgressFiguresAt(std::int32_t done, std::int32_t total, long double pointSeconds,
                                  long double elapsedSeconds);

// One line of progress for a terminal of the given width, at most columns - 1 characters, so that the
// cursor never reaches the last column, where terminals wrap:
// "[###.......]  20%  0:04 left   2000/10000 digits  2000 digits/s  0:01 elapsed". The fields come in the
// order a user wants them most, and each one is shown only when every field before it is too: the
// percentage, the time left ("estimating time left" before the first progress point), the digits, the rate
// and the elapsed time. The bar takes the room they leave, and is left out when that is less than
// kMinProgressBarCells cells.
std::string BuildProgressBarText(const ProgressFigures& figures, int columns);

inline constexpr int kMinProgressBarCells = 5;

// Terminal control: the cursor hidden while the bar is drawn, and shown again.
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";

// The bytes that replace the terminal line holding the cursor with text: back to the line start, the text,
// the rest of the line erased, and back to the start. The hidden cursor waits there rather than at the end,
// so that what the terminal itself echoes meanwhile (a "^C" for Ctrl+C) stays on the line and cannot wrap
// the bar onto a second one, which no later erase would reach.
std::string ProgressLineUpdate(std::string_view text);

// The bytes that erase the line and leave the cursor at its start.
inline constexpr std::string_view kProgressLineClear = "\r\x1b[K";

}  // namespace vellomar
