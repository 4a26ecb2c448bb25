#include "platform/Application.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <typeinfo>

#include "platform/Forms.h"
#include "runtime/Exceptions.h"
#include "timing/Stopwatch.h"

namespace vellomar {

TApplication* Application = nullptr;

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Qt reports a platform plugin that cannot connect as a fatal message and then aborts; while the
// application is being made, such a message ends the process with exit code 1 instead.
QtMessageHandler previousHandler = nullptr;

void ExitOnFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "vellomar: cannot open a display (DISPLAY=%s): %s\n",
                 display != nullptr ? display : "", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (previousHandler != nullptr) {
    previousHandler(type, context, message);
  }
}

// Qt asks for argc and argv; the program reads no command line, so Qt sees the program name alone.
int qtArgc = 1;
char qtProgramName[] = "vellomar";
char* qtArgv[] = {qtProgramName, nullptr};

std::unique_ptr<QApplication> MakeQtApplication() {
  // Positions, sizes and font heights are pixels on every screen. Turning scaling off alone leaves the two
  // explicit factors in force, so they go too.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
  previousHandler = qInstallMessageHandler(ExitOnFatalMessage);
  auto application = std::make_unique<QApplication>(qtArgc, qtArgv);
  qInstallMessageHandler(previousHandler);
  return application;
}

// The platform's default font, held at its pixel height at 96 dots per inch so that message boxes do not
// grow with the screen's resolution either.
void UsePixelSizedApplicationFont() {
  QFont font = QApplication::font();
  if (font.pixelSize() <= 0) {
    font.setPixelSize(std::max(1, qRound(font.pointSizeF() * 96.0 / 72.0)));
    QApplication::setFont(font);
  }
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

QPoint CenteredPosition(const QRect& screen, const QSize& outerSize) {
  // C++ integer division truncates toward zero, as the placement wants.
  const int x = std::max(0, (screen.width() - outerSize.width()) / 2);
  const int y = std::max(0, (screen.height() - outerSize.height()) / 2);
  return screen.topLeft() + QPoint(x, y);
}

int StartupShowCommand() {
  return 10;
}

std::string ExceptionClassName(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) {
    return own->ClassName();
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return EOutOfMemory().ClassName();
  }
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : typeid(error).name();
  std::free(demangled);
  return name;
}

std::string ExceptionMessage(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) {
    return own->Message();
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return EOutOfMemory().Message();
  }
  return error.what();
}

std::string StartupFailureText(const std::exception& error, const std::string& module, const void* address) {
  char where[32];
  std::snprintf(where, sizeof where, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return "Exception " + ExceptionClassName(error) + " in module " + module + " at " + where + ".\n" +
         ErrorBoxText(ExceptionMessage(error));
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

void ShowStartupFailure(const std::exception& error, const void* address) {
  const std::string text = StartupFailureText(error, ModuleFileName(), address);
  std::cerr << text << std::endl;
  if (QApplication::instance() != nullptr) {
    // Qt appends the display name to window titles that do not end with it; this caption stands alone.
    QGuiApplication::setApplicationDisplayName(QString());
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), QString::fromLatin1(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
}

// Receives the posted quit requests, and notices locale changes anywhere in the application.
class TApplication::MessageReceiver : public QObject {
 public:
  explicit MessageReceiver(bool& terminated)
      : terminated_(terminated), quitRequest_(static_cast<QEvent::Type>(QEvent::registerEventType())) {}

  QEvent::Type QuitRequest() const { return quitRequest_; }

  bool event(QEvent* event) override {
    if (event->type() == quitRequest_) {
      terminated_ = true;
      return true;
    }
    return QObject::event(event);
  }

  // Installed on Qt's application: the time text's decimal separator follows the user's locale, so it is
  // read again whenever Qt reports that the locale has changed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LocaleChange) {
      RereadLocaleDecimalSeparator();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool& terminated_;
  const QEvent::Type quitRequest_;
};

TApplication::TApplication() : qtApplication_(MakeQtApplication()) {
  receiver_ = std::make_unique<MessageReceiver>(terminated_);
  qtApplication_->installEventFilter(receiver_.get());
  // Closing the main window only posts a quit request; Qt must not end anything by itself.
  QApplication::setQuitOnLastWindowClosed(false);
  UsePixelSizedApplicationFont();
  if (QFile::exists(QStringLiteral(":/MAINICON"))) {
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
  }
}

TApplication::~TApplication() {
  DestroyComponents();
  qtApplication_->removeEventFilter(receiver_.get());
  receiver_.reset();
  qtApplication_.reset();
}

QString TApplication::Title() const {
  return QGuiApplication::applicationDisplayName();
}

void TApplication::SetTitle(const QString& title) {
  QGuiApplication::setApplicationDisplayName(title);
}

void TApplication::AddForm(TForm* form) {
  components_.push_back(form);
  if (mainForm_ == nullptr) {
    mainForm_ = form;
    // Its system window exists from now on, still hidden.
    form->winId();
  }
}

void TApplication::Run() {
  if (mainForm_ != nullptr) {
    mainForm_->ShowWithCommand(StartupShowCommand());
  }
  RunMessageLoop();
}

void TApplication::RunMessageLoop() {
  while (!terminated_) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Idle processing: objects whose deletion Qt deferred to the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
  QCoreApplication::postEvent(receiver_.get(), new QEvent(receiver_->QuitRequest()));
}

void TApplication::HandleException(const std::exception& error) {
  ShowErrorBox(QString::fromLatin1(ErrorBoxText(ExceptionMessage(error))));
}

void TApplication::HandleUnknownException() {
  ShowErrorBox(QString::fromLatin1(ErrorBoxText("Unknown exception")));
}

void TApplication::ShowErrorBox(const QString& text) {
  if (QWidget* grabber = QWidget::mouseGrabber()) {
    grabber->releaseMouse();
  }
  QWidget* active = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok,
                  active != nullptr ? active : mainForm_);
  // Every other window of the program takes no input while the box is open.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void TApplication::DestroyComponents() {
  while (!components_.empty()) {
    TForm* form = components_.back();
    components_.pop_back();
    if (form == mainForm_) {
      mainForm_ = nullptr;
    }
    delete form;
  }
}

}  // namespace vellomar
