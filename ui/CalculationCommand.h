#pragma once

#include <cstdint>
#include <string>

#include "engine/EDigits.h"
#include "timing/TickCounter.h"
#include "ui/WindowOperations.h"

namespace vellomar {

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
