#pragma once

#include <string>
#include <string_view>

namespace vellomar {

// The line vellomar-cli writes for a failure, named as coreutils name theirs: "vellomar-cli: " + message +
// "\n", the message exactly as the window's error box shows it. For a terminal the message goes through
// EscapeControlCharacters, so that a count text echoed in it cannot drive the terminal; into a pipe or a file
// it stays byte for byte.
std::string ErrorLine(std::string_view message, bool forTerminal);

// The text with what a terminal would act on written as C escapes, as coreutils quote file names: "\a",
// "\b", "\t", "\n", "\v", "\f", "\r", and three octal digits for the other control characters ("\033",
// "\177"). The C1 controls U+0080..U+009F and bytes that are not well-formed UTF-8 become octal escapes
// byte by byte; other UTF-8 text stays. The backslash is doubled, so that the escapes read back
// unambiguously.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace vellomar
