#include "platform/ProcessStartup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/AnsiText.h"
#include "runtime/ExceptionReport.h"

namespace vellomar {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::string MissingDisplayReason() {
  const char* platformValue = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = platformValue != nullptr ? platformValue : "";
  if (StartsWith(platform, "xcb")) {
    return Set("DISPLAY") ? "" : "no X display: DISPLAY is not set";
  }
  if (StartsWith(platform, "wayland")) {
    return Set("WAYLAND_DISPLAY") ? "" : "no Wayland display: WAYLAND_DISPLAY is not set";
  }
  if (!platform.empty()) {
    // Another plugin (offscreen, vnc, ...) needs no display of the desktop's.
    return "";
  }
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  return "";
}

std::string DisplayDescription() {
  // Qt knows the plugin's name only once it has loaded it.
  const std::string loaded =
      QGuiApplication::instance() != nullptr ? QGuiApplication::platformName().toStdString() : "";
  const char* asked = std::getenv("QT_QPA_PLATFORM");
  std::string text = "platform ";
  text += !loaded.empty() ? loaded : asked != nullptr && *asked != '\0' ? asked : "default";
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (Set(name)) {
      text += std::string(", ") + name + "=" + std::getenv(name);
    }
  }
  return text;
}

std::string MissingScreenReason() {
  if (QGuiApplication::instance() == nullptr || !QGuiApplication::screens().isEmpty()) {
    return "";
  }
  return "the platform plugin found no screen (" + DisplayDescription() + ")";
}

int StartupShowCommand() {
  return 10;
}

std::string ModuleFileName() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    return "vellomar";
  }
  path[length] = '\0';
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

void ShowStartupFailure(const std::exception_ptr& error, const void* address) {
  const std::string text = StartupFailureText(error, ModuleFileName(), address);
  std::cerr << text << std::endl;
  // Without a screen Qt cannot make the box's window and would abort.
  if (QApplication::instance() != nullptr && !QGuiApplication::screens().isEmpty()) {
    // Qt appends the display name to window titles that do not end with it; this caption stands alone.
    QGuiApplication::setApplicationDisplayName(QString());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), FromAnsi(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
}

}  // namespace vellomar
