#pragma once

#include <QString>

#include "ui/TForm1.h"

namespace vellomar {

// The whole program: platform initialisation, title, main window from layoutResource, message loop and
// shut-down. Returns the exit code: 0 once the window has been closed, 1 when start-up failed (reported
// on standard error and in the "Application Error" box) or no display can be opened.
int RunVellomar(const QString& layoutResource = TForm1::kLayoutResource);

}  // namespace vellomar
