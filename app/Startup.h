#pragma once

#include <QString>

#include "platform/Application.h"
#include "ui/window/TForm1.h"

namespace vellomar {

// The program's settings of its application object, before the main window is made: the title
// "Vellomar", the application id as desktop file name, and the time text's decimal separator read again
// whenever the user's locale changes.
void ConfigureApplication(TApplication& application);

// The whole program: platform initialisation, title, main window from layoutResource, message loop and
// shut-down. Returns the exit code: 0 once the window has been closed, 1 when start-up failed (reported
// on standard error and in the "Application Error" box) or no display can be opened.
int RunVellomar(const QString& layoutResource = TForm1::kLayoutResource);

}  // namespace vellomar
