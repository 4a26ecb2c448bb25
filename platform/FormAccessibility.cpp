#include "platform/FormAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QObject>
#include <QString>
#include <QWidget>

#include "platform/TForm.h"
#include "platform/TextAccessibility.h"

namespace vellomar {

namespace {

QAccessibleInterface* FormAccessible(const QString& className, QObject* object) {
  static_cast<void>(className);
  auto* form = qobject_cast<TForm*>(object);
  if (form == nullptr || !form->isWindow()) {
    return nullptr;
  }
  // The widget interface names a window by its title and reports it active while it is.
  return new QAccessibleWidget(form, QAccessible::Window);
}

}  // namespace

void InstallFormAccessibility() {
  // Qt forgets the factories with its application; a later application installs it again, and only once.
  QAccessible::removeFactory(&FormAccessible);
  QAccessible::installFactory(&FormAccessible);
  InstallTextAccessibility();
}

}  // namespace vellomar
