#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellomar {

// One line of progress for a terminal, for 0 < done <= total:
// "[####................]  20%  2000/10000 digits  1 s elapsed  4 s left".
// The time left assumes the remaining digits take as long each as those done, which holds because every
// digit step costs the same number of divisions.
std::string BuildProgressBarText(std::int32_t done, std::int32_t total, long double elapsedSeconds);

// The bytes that overwrite a terminal line holding previousLength characters with text: back to the line
// start, the text, and blanks over whatever of the old line sticks out.
std::string ProgressLineUpdate(std::string_view text, std::size_t previousLength);

// The bytes that blank a line of previousLength characters and leave the cursor at its start.
std::string ProgressLineClear(std::size_t previousLength);

}  // namespace vellomar
