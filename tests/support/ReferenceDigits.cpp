/*
 * Loads the decimals of e from a test data file on first use, checks their length and start, and
 * cuts expected result texts from that cached copy.
 */
#include "tests/support/ReferenceDigits.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vellomar::testing {

const std::string& ReferenceEText() {
  // Initialised once; if the lambda throws, the next call tries again.
  static const std::string text = [] {
    const std::string path = std::string(VELLOMAR_TEST_DATA_DIR) + "/e-digits-100000.txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      throw std::runtime_error("cannot open reference digits " + path);
    }
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!all.empty() && (all.back() == '\n' || all.back() == '\r')) {
      all.pop_back();
    }
    // 100002 is the two characters "2," plus 100000 decimals.
    if (all.size() != 100002 || all.compare(0, 2, "2,") != 0) {
      throw std::runtime_error("reference digits " + path + " are damaged");
    }
    return all;
  }();
  return text;
}

std::string ExpectedEText(int count) {
  if (count <= 0) {
    return "2,";
  }
  if (count > 100000) {
    throw std::out_of_range("reference digits hold 100000 decimals");
  }
  // A count of 3 gives 5 characters, "2,718".
  return ReferenceEText().substr(0, static_cast<std::size_t>(count) + 2);
}

}  // namespace vellomar::testing
