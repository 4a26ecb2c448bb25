/*
 * Closes message boxes without a user, so that code waiting for an answer carries on, and keeps a
 * record of each for the tests to read.
 */
#include "tests/platform/WidgetTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

namespace vellomar::testing {

std::vector<SeenBox>& SeenBoxes() {
  static std::vector<SeenBox> boxes;
  return boxes;
}

namespace {

void StartCloser() {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      return;
    }
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const bool fits =
        label != nullptr && label->minimumSizeHint().width() <= label->width() &&
        (!label->hasHeightForWidth() || label->heightForWidth(label->width()) <= label->height());
    // Recorded before the click, while the box is still open and laid out.
    SeenBoxes().push_back({box->windowTitle(), box->text(), box->icon(),
                           static_cast<int>(box->buttons().size()),
                           box->windowModality() == Qt::ApplicationModal, box->size(), fits});
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      // A box left open would be recorded again at each tick.
      box->reject();
    }
  });
  timer->start();
}

}  // namespace

void InstallMessageBoxCloser() {
  // Qt calls StartCloser whenever an application object is created; the timer needs that object as
  // its parent.
  qAddPreRoutine(StartCloser);
}

}  // namespace vellomar::testing
