#include "platform/ProcessStartup.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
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

bool WaylandPluginInstalled() {
  // Where Qt looks for its platform plugins: its own plugin folder, then QT_PLUGIN_PATH.
  QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
  folders << QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& folder : folders) {
    if (QFile::exists(folder + QStringLiteral("/platforms/libqwayland-generic.so"))) {
      return true;
    }
  }
  return false;
}

std::string MissingDisplayReason() {
  return MissingDisplayReason(WaylandPluginInstalled());
}

std::string MissingDisplayReason(bool waylandPluginInstalled) {
  static const std::string kNoWaylandPlugin =
      "Qt's Wayland platform plugin is not installed (Debian package qt6-wayland)";
  const char* platformValue = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = platformValue != nullptr ? platformValue : "";
  if (platform.find(';') != std::string::npos) {
    // A list of plugins to try in turn ("wayland;xcb"): Qt falls back by itself, and says what failed.
    return "";
  }
  if (StartsWith(platform, "xcb")) {
    return Set("DISPLAY") ? "" : "no X display: DISPLAY is not set";
  }
  if (StartsWith(platform, "wayland")) {
    if (!Set("WAYLAND_DISPLAY")) {
      return "no Wayland display: WAYLAND_DISPLAY is not set";
    }
    return waylandPluginInstalled ? "" : kNoWaylandPlugin;
  }
  if (!platform.empty()) {
    // Another plugin (offscreen, vnc, ...) needs no display of the desktop's.
    return "";
  }
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  if (!Set("DISPLAY") && !waylandPluginInstalled) {
    // A Wayland session without XWayland.
    return "no X display (DISPLAY is not set), and " + kNoWaylandPlugin;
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

namespace {

QtMessageHandler handlerBefore = nullptr;
bool startingUp = true;

[[noreturn]] void EndWithMessage(const char* what, const QString& message) {
  std::fprintf(stderr, "vellomar: cannot %s: %s (%s)\n", startingUp ? "start the window" : "run the window",
               what, message.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

void EndOnRefusedThread(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
    EndWithMessage("Qt could not start a thread it needs", message);
  }
  // Short of memory, Qt's X connection then fails and waits for ever for its event reader to end; and a
  // window without a keyboard map could take no digits.
  if (startingUp && message.startsWith(QLatin1String("failed to compile a keymap"))) {
    EndWithMessage("Qt could not make the keyboard map", message);
  }
  if (handlerBefore != nullptr) {
    handlerBefore(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
  }
}

constexpr std::array<int, 4> kCrashSignals = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE};

void OnStartupCrash(int signalNumber) {
  // Only async-signal-safe calls here.
  const char* what = signalNumber == SIGSEGV   ? "a segmentation fault"
                     : signalNumber == SIGBUS  ? "a bus error"
                     : signalNumber == SIGABRT ? "an abort"
                                               : "an arithmetic fault";
  constexpr const char* kStart = "vellomar: cannot start the window: it ended by ";
  constexpr const char* kEnd = " while starting (too little memory allowed?)\n";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kStart, std::strlen(kStart));
  written = write(STDERR_FILENO, what, std::strlen(what));
  written = write(STDERR_FILENO, kEnd, std::strlen(kEnd));
  _exit(1);
}

}  // namespace

void EndWhenQtIsRefusedAThread() {
  handlerBefore = qInstallMessageHandler(&EndOnRefusedThread);
}

void ReportCrashesAsStartupFailure() {
  struct sigaction action {};
  action.sa_handler = &OnStartupCrash;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kCrashSignals) {
    sigaction(signalNumber, &action, nullptr);
  }
}

void StartupDone() {
  startingUp = false;
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (const int signalNumber : kCrashSignals) {
    sigaction(signalNumber, &byDefault, nullptr);
  }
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
