#include "app/Startup.h"

#include <iostream>

#include "platform/Application.h"

namespace vellomar {

int RunVellomar(const QString& layoutResource) {
  if (const std::string reason = MissingDisplayReason(); !reason.empty()) {
    std::cerr << "vellomar: cannot start the window: " << reason << std::endl;
    return 1;
  }
  // Platform initialisation: the application object, and with it Qt's.
  Application = new TApplication();
  int exitCode = 0;
  try {
    Application->Initialize();
    Application->SetTitle(QStringLiteral("Vellomar"));
    Application->CreateForm(Form1, layoutResource);
    Application->Run();
  } catch (const std::exception& error) {
    // C++ does not tell where an exception was raised; the report names the start-up sequence instead.
    ShowStartupFailure(error, reinterpret_cast<const void*>(&RunVellomar));
    exitCode = 1;
  }
  // Shut-down: the forms first, then the application object.
  Application->DestroyComponents();
  delete Application;
  Application = nullptr;
  return exitCode;
}

}  // namespace vellomar
