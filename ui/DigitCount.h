#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// The digit count typed by the user. Accepts leading blanks (code 32 only), then either an optional sign and
// decimal digits within the signed 32-bit range, or a prefix "$", "x", "X", "0x", "0X" and up to 32 bits of
// hexadecimal read as two's complement; nothing may follow. Anything else raises EConvertError with
// "'<text>' is not a valid integer value".
std::int32_t ParseDigitCount(const std::string& text);

}  // namespace vellomar
