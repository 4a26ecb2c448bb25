#include "platform/TEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>

namespace vellomar {

namespace {

// The application's style with a caret of width 0: Qt's line edit then paints no caret of its own.
class NoCaretStyle : public QProxyStyle {
 public:
  explicit NoCaretStyle(QStyle* base) : QProxyStyle(base) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TextCursorWidth) {
      return 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(kLongestText);
  keepPixels_.setSingleShot(true);
  connect(&keepPixels_, &QTimer::timeout, this, &TEdit::KeepPixelsUnderCaret);
  // A style of the box's own, made from the application's (the proxy takes it over).
  auto* style = new NoCaretStyle(QStyleFactory::create(QApplication::style()->name()));
  style->setParent(this);
  setStyle(style);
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

QRect TEdit::CaretLine() const {
  // Qt's caret rectangle reaches 5 pixels to the left of the caret's position and 4 to the right, and one
  // below the line.
  const QRect around = cursorRect();
  const int width = QApplication::style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  return {around.left() + 5, around.top(), std::max(1, width), around.height() - 1};
}

void TEdit::paintEvent(QPaintEvent* event) {
  if (takingPixels_) {
    QLineEdit::paintEvent(event);
    return;
  }
  // A blink: nothing has changed since Qt last painted the box, for every change repaints more.
  const bool blink = hasFocus() && !caretArea_.isNull() && caretArea_.contains(event->rect());
  if (blink) {
    // Qt blinks every half flash time from the change it last painted, and shows the caret again at once
    // when it restarts its blinking on a key; rounded, as its timer is not exact.
    const int half = std::max(1, QGuiApplication::styleHints()->cursorFlashTime() / 2);
    caretShown_ = (sinceChange_.elapsed() + half / 2) / half % 2 == 0;
  }
  if (blink && !underCaret_.isNull()) {
    QPainter painter(this);
    painter.drawPixmap(caretArea_.topLeft(), underCaret_);
    if (caretShown_) {
      painter.fillRect(caretLine_, palette().text());
    }
    return;
  }
  QLineEdit::paintEvent(event);
  if (blink) {
    // The first blink after a change: Qt has painted the pixels under the caret, which are kept once this
    // paint is over (Qt cannot paint the box into a second device while it paints it).
    keepPixels_.start(0);
  } else {
    // Anything else may have changed what lies under the caret, or where it is.
    underCaret_ = QPixmap();
    caretArea_ = QRect();
    if (hasFocus()) {
      caretArea_ = cursorRect();
      caretLine_ = CaretLine();
      caretShown_ = true;
      sinceChange_.start();
    }
  }
  if (hasFocus() && caretShown_) {
    QPainter painter(this);
    painter.fillRect(caretLine_, palette().text());
  }
}

void TEdit::KeepPixelsUnderCaret() {
  if (hasFocus() && !caretArea_.isNull() && underCaret_.isNull()) {
    takingPixels_ = true;
    underCaret_ = grab(caretArea_);
    takingPixels_ = false;
  }
}

}  // namespace vellomar
