/*
 * Loads the expected decimals into memory, then compares them with a result by position. The
 * reader strips prefix and blanks, so index i there matches index i + 2 in the result.
 */
#include "cli/ReferenceCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vellomar {

bool ReadReferenceDecimals(const std::string& path, std::int32_t count, std::string& decimals,
                           std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    problem = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  std::size_t at = 0;
  // Recognised only at the very first byte: after a leading blank the 2 would be taken as a
  // decimal.
  if (text.size() >= 2 && text[0] == '2' && (text[1] == ',' || text[1] == '.')) {
    at = 2;
  }
  const auto wanted = static_cast<std::size_t>(count > 0 ? count : 0);
  decimals.clear();
  // Ends at the wanted count, so bytes after it are not checked.
  for (; at < text.size() && decimals.size() < wanted; ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      decimals += c;
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      problem = "'" + path + "' is not a file of decimals: byte " + std::to_string(at + 1) +
                " is neither a digit nor a blank";
      return false;
    }
  }
  if (decimals.size() < wanted) {
    problem = "'" + path + "' holds " + std::to_string(decimals.size()) + " decimals, fewer than " +
              std::to_string(wanted);
    return false;
  }
  return true;
}

std::size_t FirstDifferentDecimal(const std::string& result, const std::string& decimals) {
  // The size test keeps a result shorter than its prefix from wrapping the unsigned subtraction.
  const std::size_t both = std::min(result.size() > 2 ? result.size() - 2 : 0, decimals.size());
  for (std::size_t i = 0; i < both; ++i) {
    if (result[i + 2] != decimals[i]) {
      // "2,718" against "719" differs at i = 2, giving place 3.
      return i + 1;
    }
  }
  return 0;
}

}  // namespace vellomar
