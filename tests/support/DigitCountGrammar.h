#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellomar::testing {

// The digit-count grammar written as plainly as possible, apart from ParseDigitCount: blanks (code 32
// only), then either an optional sign and decimal digits in the signed 32-bit range, or one of the
// prefixes $ x X 0x 0X and hexadecimal digits of a value below 2^32, read as two's complement. Nothing may
// follow the digits. The count the text stands for, or nullopt where it is refused.
std::optional<std::int32_t> DigitCountByGrammar(const std::string& text);

}  // namespace vellomar::testing
