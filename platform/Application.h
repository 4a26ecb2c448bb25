#pragma once

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class QApplication;
class QObject;
class QWidget;

namespace vellomar {

class BlockedClickFilter;
class TForm;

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
  // Between the moments a calculation handles its messages: lets the events run that are not user input (the
  // window system's protocol messages such as the window manager's ping, repaints, D-Bus and accessibility
  // calls), at most every kKeepAliveInterval and at once when called later than that; cheap otherwise.
  // Keyboard and mouse input and close requests wait in Qt's queues; the few that reach a control anyway (a
  // key that the screen reader has handed back, a click by an accessibility action) are held and handed on at
  // the next ProcessMessages. Never waits. A lost display ends the program here as Qt ends it.
  void KeepAlive();
  static constexpr std::chrono::milliseconds kKeepAliveInterval{5};
  // While KeepAlive handles events: a click then is held for the next ProcessMessages.
  bool KeepingAlive() const { return keepingAlive_ > 0; }
  // Hands call to the next ProcessMessages.
  void HoldUntilMessages(std::function<void()> call) { held_.push_back(std::move(call)); }
  // Posts a quit request; whoever handles it sets the terminated flag.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Called whenever Qt reports a change of the user's locale (regional settings).
  void SetOnLocaleChange(std::function<void()> handler) { onLocaleChange_ = std::move(handler); }

  // The error display: releases the mouse capture and shows the message with the full-stop rule in an
  // application-modal box captioned with the title, with the error icon and one OK button.
  void HandleException(const std::exception& error);
  // The same for a caught exception of any type; one that is no std::exception says "Unknown exception".
  void HandleException(const std::exception_ptr& error);

  // The shut-down step: destroys the forms, last made first.
  void DestroyComponents();

 private:
  class MessageReceiver;

  void AddForm(TForm* form);
  // Hands on what KeepAlive held back.
  void ReleaseHeld();
  void ShowErrorBox(const QString& text);
  // Activates again the window that was active before an error box, as the box closes.
  static void ReactivateAfterBox(QWidget* window);

  std::unique_ptr<QApplication> qtApplication_;
  std::unique_ptr<MessageReceiver> receiver_;
  std::unique_ptr<BlockedClickFilter> blockedClicks_;
  std::vector<TForm*> components_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  std::function<void()> onLocaleChange_;
  // Depth of KeepAlive calls handling events, what they held back, and when events were last handled.
  int keepingAlive_ = 0;
  std::vector<std::function<void()>> held_;
  std::chrono::steady_clock::time_point lastMessages_{};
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
