#include "platform/TButton.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>

#include <exception>

#include "platform/Application.h"
#include "platform/TForm.h"
#include "platform/TerminationSignal.h"
#include "runtime/ExceptionReport.h"
#include "runtime/StackRoom.h"

namespace vellomar {

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, &TButton::Click);
}

void TButton::Click() {
  if (!onClick_) {
    return;
  }
  const auto* form = qobject_cast<const TForm*>(window());
  TApplication* application = form != nullptr && form->Owner() != nullptr ? form->Owner() : Application;
  // Clicked by no input, while a calculation only answers its desktop (an accessibility action's delayed
  // click): the click waits for the calculation's next message handling, as every other click does.
  if (application != nullptr && application->KeepingAlive()) {
    application->HoldUntilMessages([button = QPointer<TButton>(this)] {
      if (button != nullptr) {
        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
      }
    });
    return;
  }
  // A calculation runs, or the error box it ends in is open: a termination signal ends the program now.
  const EndAtOnceOnTermination endAtOnce;
  // The dispatch boundary: Qt is built without exception support, so nothing may unwind into it.
  CatchEveryException(
      [this] {
        CheckStackRoom(StackReserveFor(StackSize()));
        onClick_(this);
      },
      [application](const std::exception_ptr& error) { application->HandleException(error); });
}

void TButton::keyPressEvent(QKeyEvent* event) {
  // Outside a dialog Qt's push button ignores Enter; a focused button is pressed by it.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace vellomar
