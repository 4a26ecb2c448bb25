#pragma once

#include <exception>
#include <string>

namespace vellomar {

// What the process brings with it when it starts, and its last-resort report when start-up fails.

// Why no display can be opened, judged from the environment before Qt is touched; empty when one may be
// there. Qt ends the process with an abort when its platform plugin finds no display, so this is asked
// first.
std::string MissingDisplayReason();
// The same, told whether Qt's Wayland platform plugin is installed.
std::string MissingDisplayReason(bool waylandPluginInstalled);
// Whether Qt finds its Wayland platform plugin (Debian's qt6-wayland).
bool WaylandPluginInstalled();

// Why no window can be shown once Qt's application exists: the platform plugin came up without a screen
// (linuxfb without a framebuffer, offscreen configured with none). Empty when there is a screen.
std::string MissingScreenReason();

// The platform plugin and the display variables, for start-up messages: "platform linuxfb, DISPLAY=:0".
std::string DisplayDescription();

// The show command the process was started with. Linux passes none, so this is always 10 (show default);
// the window's handling of 3 (maximised) and 7 (minimised) is reached through TForm::ShowWithCommand.
int StartupShowCommand();

// The file name of the running executable.
std::string ModuleFileName();

// Qt cannot do without the threads it starts for itself (its X event reader, its D-Bus connection, the
// raster paint pool): where the system refuses one (too few processes or too little address space
// allowed), Qt waits for it for ever or its window never answers. From this call on, Qt's report of a
// refused thread ends the process at once with exit code 1, saying why on standard error; so does, until
// StartupDone, a keyboard map that Qt could not make. Qt's other messages go on to the handler that was
// there before.
void EndWhenQtIsRefusedAThread();

// Until StartupDone, a crash (a fault or an abort, which is how the libraries below Qt fail when memory
// runs out while they start) ends the process with exit code 1 and a message on standard error instead.
// Later crashes keep their default action and core dump.
void ReportCrashesAsStartupFailure();
void StartupDone();

// The last-resort report of a failed start-up: StartupFailureText on standard error and, when Qt's
// application exists and has a screen, in an application-modal box captioned "Application Error" with the
// error icon and OK.
void ShowStartupFailure(const std::exception_ptr& error, const void* address);

}  // namespace vellomar
