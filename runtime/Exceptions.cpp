/*
 * Ends a message with a full stop when its last byte sorts after one.
 */
#include "runtime/Exceptions.h"

namespace vellomar {

std::string ErrorBoxText(const std::string& message) {
  std::string text = message;
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

}  // namespace vellomar
