#include "platform/TEdit.h"

#include <QFocusEvent>

namespace vellomar {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(kLongestText);
}

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Back from a context menu the selection is the one the menu worked on.
  if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason) {
    selectAll();
  }
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Qt keeps painting the selection when the window merely turns inactive. The next focus gain other
  // than by the mouse selects everything again, and a click places the caret, so nothing is lost.
  if (event->reason() != Qt::PopupFocusReason) {
    deselect();
  }
}

}  // namespace vellomar
