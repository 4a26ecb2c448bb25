#include "platform/TLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace vellomar {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setMargin(0);
  setIndent(0);
  // Opaque, in the window's colour.
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const QString& caption) {
  setText(caption);
  if (!accessibleName().isEmpty()) {
    // A screen reader announces a stored name instead of the text; the text then follows as description.
    setAccessibleDescription(caption);
  }
  AdjustBounds();
  emit CaptionChanged(caption);
}

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    AdjustBounds();
  }
}

void TLabel::AdjustBounds() {
  // An empty label measures as one blank.
  const QFontMetrics metrics(font());
  const QString measured = text().isEmpty() ? QStringLiteral(" ") : text();
  resize(metrics.horizontalAdvance(measured), metrics.height());
  update();
}

}  // namespace vellomar
