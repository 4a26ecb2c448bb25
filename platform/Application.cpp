#include "platform/Application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStringView>
#include <QWidget>

#include <cxxabi.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <typeinfo>

#include "platform/AnsiText.h"
#include "platform/FormAccessibility.h"
#include "platform/ProcessStartup.h"
#include "platform/QtTranslations.h"
#include "platform/TForm.h"
#include "platform/TMemo.h"
#include "platform/X11BlockedClicks.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/ExceptionReport.h"
#include "runtime/Exceptions.h"

namespace vellomar {

TApplication* Application = nullptr;

namespace {

// Qt reports a platform plugin that cannot connect, or that finds no screen when the first window is made,
// as a fatal message and then aborts. Until the main window is shown such a message ends the process with
// a clear message and exit code 1 instead; later ones go to Qt's own handler.
QtMessageHandler previousHandler = nullptr;
bool startingUp = false;

void ExitOnFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && startingUp) {
    std::fprintf(stderr, "vellomar: cannot start the window (%s): %s\n", DisplayDescription().c_str(),
                 message.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (previousHandler != nullptr) {
    previousHandler(type, context, message);
  }
}

void EndStartup() {
  if (startingUp) {
    startingUp = false;
    qInstallMessageHandler(previousHandler);
  }
}

// Qt asks for argc and argv; the program reads no command line, so Qt sees the program name alone.
int qtArgc = 1;
char qtProgramName[] = "vellomar";
char* qtArgv[] = {qtProgramName, nullptr};

std::unique_ptr<QApplication> MakeQtApplication() {
  ReturnLargeBlocksToTheSystem();
  // Positions, sizes and font heights are pixels on every screen. Turning scaling off alone leaves the two
  // explicit factors in force, so they go too.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
  // The styles size scroll bars, frames and message box icons by the logical resolution (Xft.dpi,
  // QT_FONT_DPI) even without scaling; held at 96 they keep their pixels on every screen. Every font of
  // the program has a pixel size, so no text changes with it either.
  qputenv("QT_FONT_DPI", "96");
  QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
  startingUp = true;
  previousHandler = qInstallMessageHandler(ExitOnFatalMessage);
  return std::make_unique<QApplication>(qtArgc, qtArgv);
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

namespace {

// What a user does with keyboard, mouse, pen or touch, and a request to close a window.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Receives the posted quit requests, notices locale changes anywhere in the application, and holds the user
// input that reaches an object while KeepAlive runs.
class TApplication::MessageReceiver : public QObject {
 public:
  MessageReceiver(bool& terminated, const std::function<void()>& onLocaleChange, const int& keepingAlive,
                  std::vector<std::function<void()>>& held)
      : terminated_(terminated),
        onLocaleChange_(onLocaleChange),
        keepingAlive_(keepingAlive),
        held_(held),
        quitRequest_(static_cast<QEvent::Type>(QEvent::registerEventType())) {}

  QEvent::Type QuitRequest() const { return quitRequest_; }

  bool event(QEvent* event) override {
    if (event->type() == quitRequest_) {
      terminated_ = true;
      return true;
    }
    return QObject::event(event);
  }

  // Installed on Qt's application, so that a locale change reported to any of its objects is noticed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LocaleChange && onLocaleChange_) {
      onLocaleChange_();
    }
    // Qt keeps the window system's input back itself; what comes by other ways (posted, as the accessibility
    // bridge posts a key that the screen reader did not take) is handed on later, in its order.
    if (keepingAlive_ > 0 && IsUserInput(event->type())) {
      held_.push_back([target = QPointer<QObject>(watched), copy = std::shared_ptr<QEvent>(event->clone())] {
        if (target != nullptr) {
          QCoreApplication::postEvent(target, copy->clone());
        }
      });
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool& terminated_;
  const std::function<void()>& onLocaleChange_;
  const int& keepingAlive_;
  std::vector<std::function<void()>>& held_;
  const QEvent::Type quitRequest_;
};

TApplication::TApplication() : qtApplication_(MakeQtApplication()) {
  receiver_ = std::make_unique<MessageReceiver>(terminated_, onLocaleChange_, keepingAlive_, held_);
  qtApplication_->installEventFilter(receiver_.get());
  blockedClicks_ = std::make_unique<BlockedClickFilter>();
  qtApplication_->installNativeEventFilter(blockedClicks_.get());
  // Closing the main window only posts a quit request; Qt must not end anything by itself.
  QApplication::setQuitOnLastWindowClosed(false);
  UsePixelSizedApplicationFont();
  InstallQtTranslations(*qtApplication_, QLocale::system());
  InstallFormAccessibility();
  if (QFile::exists(QStringLiteral(":/MAINICON"))) {
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
  }
}

TApplication::~TApplication() {
  EndStartup();
  DestroyComponents();
  qtApplication_->removeEventFilter(receiver_.get());
  qtApplication_->removeNativeEventFilter(blockedClicks_.get());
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
  EndStartup();
  RunMessageLoop();
}

void TApplication::RunMessageLoop() {
  while (!terminated_) {
    // Input held back after a calculation's last message handling.
    ReleaseHeld();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Idle processing: objects whose deletion Qt deferred to the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void TApplication::ReleaseHeld() {
  std::vector<std::function<void()>> held;
  held.swap(held_);
  for (const std::function<void()>& call : held) {
    call();
  }
}

void TApplication::ProcessMessages() {
  // What KeepAlive held back goes first, posted in its order.
  ReleaseHeld();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  lastMessages_ = std::chrono::steady_clock::now();
}

void TApplication::KeepAlive() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastMessages_ < kKeepAliveInterval) {
    return;
  }
  ++keepingAlive_;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  --keepingAlive_;
  // The window system's input kept back stays in Qt's own queue, and Qt looks there again only when its
  // dispatcher is woken, which otherwise only the next event from the X server does: woken now, the next
  // full message handling (a progress point, or the loop once the run has ended) takes that input at once.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(); dispatcher != nullptr) {
    dispatcher->wakeUp();
  }
  lastMessages_ = std::chrono::steady_clock::now();
}

void TApplication::Terminate() {
  QCoreApplication::postEvent(receiver_.get(), new QEvent(receiver_->QuitRequest()));
}

void TApplication::HandleException(const std::exception& error) {
  ShowErrorBox(FromAnsi(ShortenedBoxText(ErrorBoxText(ExceptionMessage(error)))));
}

void TApplication::HandleException(const std::exception_ptr& error) {
  ShowErrorBox(FromAnsi(ShortenedBoxText(ErrorBoxText(ExceptionMessage(error)))));
}

namespace {

// Qt's message box wraps its text at blanks alone, so a long run without one would run off the box. A
// zero-width space after each character of such a run lets it wrap anywhere and shows nothing.
QString WrappableAnywhere(const QString& text) {
  constexpr qsizetype kLongestRun = 40;
  QString result;
  result.reserve(text.size());
  qsizetype runStart = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !text[i].isSpace()) {
      continue;
    }
    const QStringView run = QStringView(text).mid(runStart, i - runStart);
    if (run.size() > kLongestRun) {
      for (qsizetype k = 0; k < run.size(); ++k) {
        result += run[k];
        const bool pairStart = run[k].isHighSurrogate() && k + 1 < run.size();
        if (!pairStart && k + 1 < run.size()) {
          result += QChar(0x200B);
        }
      }
    } else {
      result += run;
    }
    if (i < text.size()) {
      result += text[i];
    }
    runStart = i + 1;
  }
  return result;
}

// The message box, never larger than the screen: a text too tall at Qt's width gets the screen's width.
class ErrorBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  // Qt sizes the box when it is shown and whenever its layout asks; the limit follows each time.
  bool event(QEvent* event) override {
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
      FitToScreen();
    }
    return handled;
  }

 private:
  void FitToScreen() {
    const QScreen* shownOn = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (shownOn == nullptr || layout() == nullptr) {
      return;
    }
    const QSize limit = shownOn->availableGeometry().size();
    int width = std::min(this->width(), limit.width());
    int height = this->height();
    if (height > limit.height() && layout()->hasHeightForWidth()) {
      width = limit.width();
      height = layout()->totalHeightForWidth(width);
    }
    const QSize fitted(width, std::min(height, limit.height()));
    if (fitted != size()) {
      setFixedSize(fitted);
    }
  }
};

}  // namespace

void TApplication::ShowErrorBox(const QString& text) {
  if (QWidget* grabber = QWidget::mouseGrabber()) {
    grabber->releaseMouse();
  }
  QWidget* active = QApplication::activeWindow();
  const QPointer<QWidget> previous = active != nullptr ? active : mainForm_;
  ErrorBox box(QMessageBox::Critical, Title(), WrappableAnywhere(text), QMessageBox::Ok, previous);
  // The zero-width spaces are there for the wrapping alone; a screen reader reads the text as it is.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    label->setAccessibleName(text);
  }
  // Every other window of the program takes no input while the box is open.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  ReactivateAfterBox(previous);
}

void TApplication::ReactivateAfterBox(QWidget* window) {
  if (window != nullptr && window->isVisible()) {
    window->activateWindow();
  }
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
