/*
 * Prepares a message for an error box: one function adds the closing full stop, the other cuts the
 * middle out of an overlong quotation.
 */
#include "runtime/ErrorBoxText.h"

namespace vellomar {

std::string ErrorBoxText(const std::string& message) {
  std::string text = message;
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

std::string ShortenedBoxText(const std::string& text) {
  const std::size_t open = text.find('\'');
  const std::size_t close = text.rfind('\'');
  // Without an apostrophe open is npos; with a single one close equals open. Both leave the text
  // unchanged.
  if (open == std::string::npos || close <= open) {
    return text;
  }
  const std::size_t quoted = close - open - 1;
  if (quoted <= kLongestShownQuote) {
    return text;
  }
  return text.substr(0, open + 1 + kShownQuoteEnds) + "..." +
         text.substr(close - kShownQuoteEnds, kShownQuoteEnds) + "' (" + std::to_string(quoted) +
         " characters)" + text.substr(close + 1);
}

}  // namespace vellomar
