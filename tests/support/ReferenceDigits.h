#pragma once

#include <string>

namespace vellomar::testing {

// "2," followed by the first 100000 decimals of e, read once from the test data.
const std::string& ReferenceEText();

// The result text that count digits must give: "2," and the first count decimals (count <= 100000).
std::string ExpectedEText(int count);

}  // namespace vellomar::testing
