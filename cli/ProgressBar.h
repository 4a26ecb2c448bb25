#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellomar {

// A duration as a clock writes it, in whole seconds cut down: "0:05", "1:23", "1:02:03", "1234:00:00".
// Negative and not-a-number values show as "0:00".
std::string FormatDuration(long double seconds);

// One line of progress for a terminal of the given width, for 0 < done <= total:
// "[#####.......]  20%  2000/10000 digits  0:01 elapsed  0:04 left", at most columns - 1 characters, so
// that the cursor never reaches the last column, where terminals wrap. The bar takes the room the fields
// leave. Where the fields do not fit beside a bar of kProgressBarCells cells they are dropped from the
// right (time left, elapsed, digits, percentage), and only then does the bar shrink, to one cell at least;
// below that the text is empty. The time left assumes the remaining digits take as long each as those done,
// which holds because every digit step costs the same number of divisions.
std::string BuildProgressBarText(std::int32_t done, std::int32_t total, long double elapsedSeconds,
                                 int columns);

inline constexpr int kProgressBarCells = 20;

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
