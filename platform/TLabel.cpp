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
  if (!accessiblePrefix_.isEmpty()) {
    // Qt tells screen readers of the new name.
    setAccessibleName(SpokenText());
  }
  if (announced_ && !caption.isEmpty() && window() != this) {
    window()->setAccessibleDescription(SpokenText());
  }
  AdjustBounds();
  emit CaptionChanged(caption);
}

void TLabel::SetAccessiblePrefix(const QString& prefix) {
  accessiblePrefix_ = prefix;
  setAccessibleName(prefix.isEmpty() ? QString() : SpokenText());
}

QString TLabel::SpokenText() const {
  if (accessiblePrefix_.isEmpty()) {
    return text();
  }
  return text().isEmpty() ? accessiblePrefix_ : accessiblePrefix_ + QStringLiteral(": ") + text();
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
