#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vellomar {

// The program's 8-bit texts are in the Windows ANSI code page of a western European system, Windows-1252:
// Latin-1 except for 0x80-0x9F, which hold "€", the typographic quotes and dashes and a few letters.

// Every byte gives one character. The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) give the control character of the same code, as Windows converts them, so every byte
// survives the way there and back.
QString FromAnsi(std::string_view text);

// Every character gives one byte; a character the code page cannot hold becomes "?" (one for a character
// outside the 16-bit range too, not one per UTF-16 half).
std::string ToAnsi(const QString& text);

}  // namespace vellomar
