#pragma once

#include <cstdint>
#include <string>

#include "engine/EDigits.h"
#include "timing/Stopwatch.h"
#include "ui/WindowOperations.h"

namespace vellomar {

// The digit count typed by the user. Accepts leading blanks (code 32 only), then either an optional sign and
// decimal digits within the signed 32-bit range, or a prefix "$", "x", "X", "0x", "0X" and up to 32 bits of
// hexadecimal read as two's complement; nothing may follow. Anything else raises EConvertError with
// "'<text>' is not a valid integer value".
std::int32_t ParseDigitCount(const std::string& text);

// "<k> Ziffern".
std::string BuildProgressText(std::int32_t k);

// One whole calculation against the window: read and convert the count, empty the result box and the
// progress label, let the window repaint, compute between counter readings with a progress text every
// 2000 digits, show the result and then the time text. Every failure propagates to the caller.
// All state of the run is local to it, so a run started from inside ProcessMessages cannot disturb this one.
void RunCalculation(WindowOperations& window, TickCounter& counter);

// The same run with its remainder array supplied by the caller, so that a test can watch the array while
// the window operations are called and see that its memory is given back on every way out. remainders must
// be empty on entry; it is empty, with no memory held, when this returns or throws. The form above is this
// one with a fresh local array.
void RunCalculation(WindowOperations& window, TickCounter& counter, RemainderArray& remainders);

}  // namespace vellomar
