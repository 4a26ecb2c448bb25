#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

class QApplication;
class QObject;

namespace vellomar {

class TForm;

// Why no display can be opened, judged from the environment before Qt is touched; empty when one may be
// there. Qt ends the process with an abort when its platform plugin finds no display, so this is asked
// first.
std::string MissingDisplayReason();

// The top-left corner that centres a window of outerSize on screen: the integer halves of the differences,
// each at least 0, so a window larger than the screen starts at its top-left corner.
QPoint CenteredPosition(const QRect& screen, const QSize& outerSize);

// The show command the process was started with. Linux passes none, so this is always 10 (show default);
// the window's handling of 3 (maximised) and 7 (minimised) is reached through TForm::ShowWithCommand.
int StartupShowCommand();

// The class name and message of any exception: our own carry both; std::bad_alloc counts as EOutOfMemory.
std::string ExceptionClassName(const std::exception& error);
std::string ExceptionMessage(const std::exception& error);

// "Exception <class> in module <module> at <address>." + newline + the message with the full-stop rule.
std::string StartupFailureText(const std::exception& error, const std::string& module, const void* address);

// The file name of the running executable.
std::string ModuleFileName();

// The last-resort report of a failed start-up: the text above on standard error and, when the application
// object exists, in an application-modal box captioned "Application Error" with the error icon and OK.
void ShowStartupFailure(const std::exception& error, const void* address);

// The application object: owns Qt's application, the forms, the message loop and the error display.
class TApplication {
 public:
  // Creates Qt's application without scaling for the screen's resolution; loads the icon "MAINICON".
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The initialisation hook; nothing hooks into it.
  void Initialize() {}

  QString Title() const;
  // Also the application's display name, which Qt then leaves off the window titles that end with it.
  void SetTitle(const QString& title);

  // Allocates a T and publishes it in reference before constructing it with this application as owner;
  // on failure reference is empty again and the failure propagates. The first form made is the main form.
  template <class T, class... Args>
  void CreateForm(T*& reference, Args&&... args);

  TForm* MainForm() const { return mainForm_; }

  // Shows the main form with the start-up show command and runs the message loop until the terminated
  // flag is set.
  void Run();
  // Takes and dispatches messages, waiting when there are none, until it sees the terminated flag.
  void RunMessageLoop();
  // Handles every message already waiting and returns; never waits. A quit request handled here only sets
  // the terminated flag.
  void ProcessMessages();
  // Posts a quit request; whoever handles it sets the terminated flag.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The error display: releases the mouse capture and shows the message with the full-stop rule in an
  // application-modal box captioned with the title, with the error icon and one OK button.
  void HandleException(const std::exception& error);
  // The same for something that is no std::exception.
  void HandleUnknownException();

  // The shut-down step: destroys the forms, last made first.
  void DestroyComponents();

 private:
  class MessageReceiver;

  void AddForm(TForm* form);
  void ShowErrorBox(const QString& text);

  std::unique_ptr<QApplication> qtApplication_;
  std::unique_ptr<MessageReceiver> receiver_;
  std::vector<TForm*> components_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The one application object, set while the program runs.
extern TApplication* Application;

template <class T, class... Args>
void TApplication::CreateForm(T*& reference, Args&&... args) {
  void* memory = ::operator new(sizeof(T));
  reference = static_cast<T*>(memory);
  T* form = nullptr;
  try {
    form = new (memory) T(this, std::forward<Args>(args)...);
  } catch (...) {
    reference = nullptr;
    ::operator delete(memory);
    throw;
  }
  AddForm(form);
}

}  // namespace vellomar
