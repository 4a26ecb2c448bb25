#include "tests/platform/WidgetTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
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
    SeenBoxes().push_back({box->windowTitle(), box->text(), box->icon(),
                           static_cast<int>(box->buttons().size()),
                           box->windowModality() == Qt::ApplicationModal});
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  });
  timer->start();
}

}  // namespace

void InstallMessageBoxCloser() {
  qAddPreRoutine(StartCloser);
}

}  // namespace vellomar::testing
