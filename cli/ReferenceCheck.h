#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellomar {

// The decimals of e in a reference file for --check: "2," or "2." (or neither) and then digits, with blanks
// and line breaks anywhere after the start ignored, so that a file of vellomar-cli's own output or one
// broken into lines by fold will do. Returns the first count decimals; where the file cannot be read, holds
// anything else, or fewer than count decimals, returns false with problem set to a line that names it.
bool ReadReferenceDecimals(const std::string& path, std::int32_t count, std::string& decimals,
                           std::string& problem);

// The decimal place (from 1) of the first difference between the decimals of a result text ("2," and
// digits) and decimals, as many as both hold; 0 where they agree.
std::size_t FirstDifferentDecimal(const std::string& result, const std::string& decimals);

}  // namespace vellomar
