#pragma once

// How an error box shows an exception's message; the command line writes the same text.

#include <cstddef>
#include <string>

namespace vellomar {

// The text an error box shows for a message: the message itself, with "." appended when it is not empty
// and its last character (compared as an unsigned 8-bit code) sorts after ".". So "Out of memory" gains
// a full stop, while a message ending in ".", " ", "!", ")" or "'" is shown as it is.
std::string ErrorBoxText(const std::string& message);

// A box shows at most this many characters of a quoted text (the part from the first apostrophe to the
// last), wrapped over a dozen lines or so; of a longer one it shows kShownQuoteEnds from each end.
inline constexpr std::size_t kLongestShownQuote = 4096;
inline constexpr std::size_t kShownQuoteEnds = 40;

// text as the window's error box shows it: a quoted text longer than kLongestShownQuote is cut in the
// middle to "..." and followed by how many characters it had, as in
// "'1111...9999' (32767 characters) is not a valid integer value." Everything else is kept as it is, and
// the exception's own message is never changed.
std::string ShortenedBoxText(const std::string& text);

}  // namespace vellomar
