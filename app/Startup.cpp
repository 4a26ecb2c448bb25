#include "app/Startup.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>

#include <iostream>
#include <memory>

#include "platform/ProcessStartup.h"
#include "platform/TerminationSignal.h"
#include "runtime/DecimalSeparator.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/ExceptionReport.h"

namespace vellomar {

void ConfigureApplication(TApplication& application) {
  application.SetTitle(QStringLiteral("Vellomar"));
  // The desktop finds the menu entry and the icon by this id (on Wayland it is the window's app id).
  QGuiApplication::setDesktopFileName(QStringLiteral(VELLOMAR_APP_ID));
  application.SetOnLocaleChange(&RereadLocaleDecimalSeparator);
}

int RunVellomar(const QString& layoutResource) {
  if (const std::string reason = MissingDisplayReason(); !reason.empty()) {
    std::cerr << "vellomar: cannot start the window: " << reason << std::endl;
    return 1;
  }
  EndWhenQtIsRefusedAThread();
  ReportCrashesAsStartupFailure();
  // Platform initialisation: the application object, and with it Qt's.
  try {
    Application = new TApplication();
  } catch (const std::exception& error) {
    // Memory refused while Qt starts; nothing of it can show a box.
    std::cerr << "vellomar: cannot start the window: " << ErrorBoxText(ExceptionMessage(error)) << std::endl;
    return 1;
  }
  if (const std::string reason = MissingScreenReason(); !reason.empty()) {
    std::cerr << "vellomar: cannot start the window: " << reason << std::endl;
    delete Application;
    Application = nullptr;
    return 1;
  }
  // Qt converts and scales large images on a pool of threads, one per core, while the window's thread
  // waits for them; for a window of this size one is as good, and each more one takes a stack of address
  // space and a process of the user's allowance.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  // A session's or kill's request to end closes the window like its close box.
  auto termination = std::make_unique<TerminationSignalWatcher>(*Application);
  const bool ran = CatchEveryException(
      [&layoutResource] {
        Application->Initialize();
        ConfigureApplication(*Application);
        Application->CreateForm(Form1, layoutResource);
        // The first moment the loop runs, the window shown.
        QTimer startupDone;
        startupDone.setSingleShot(true);
        QObject::connect(&startupDone, &QTimer::timeout, &StartupDone);
        startupDone.start(0);
        Application->Run();
      },
      [](const std::exception_ptr& error) {
        // C++ does not tell where an exception was raised; the report names the start-up sequence instead.
        ShowStartupFailure(error, reinterpret_cast<const void*>(&RunVellomar));
      });
  TerminationSignalWatcher::LoopEnded();
  // Shut-down: the forms first, then the application object.
  termination.reset();
  Application->DestroyComponents();
  delete Application;
  Application = nullptr;
  return ran ? 0 : 1;
}

}  // namespace vellomar
