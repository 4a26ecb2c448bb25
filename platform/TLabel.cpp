#include "platform/TLabel.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QVariant>

namespace vellomar {

namespace {

// A progress-indicator label as screen readers see it: a progress bar named by its spoken text, whose value
// is the progress done of its total (none before the first progress).
class ProgressLabelAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ProgressLabelAccessible(TLabel* label) : QAccessibleWidget(label, QAccessible::ProgressBar) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      return Label()->text();
    }
    return QAccessibleWidget::text(t);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QVariant currentValue() const override { return Label()->ProgressDone(); }
  void setCurrentValue(const QVariant& value) override { static_cast<void>(value); }
  QVariant maximumValue() const override { return Label()->ProgressTotal(); }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 0; }

 private:
  TLabel* Label() const { return static_cast<TLabel*>(widget()); }
};

// An announced label as screen readers see it: a notification named by its spoken text, which tells them
// that it is showing whenever its text changes.
class NotificationLabelAccessible : public QAccessibleWidget {
 public:
  explicit NotificationLabelAccessible(TLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}

  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? static_cast<TLabel*>(widget())->SpokenText() : QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* LabelFactory(const QString& className, QObject* object) {
  static_cast<void>(className);
  auto* label = qobject_cast<TLabel*>(object);
  if (label == nullptr) {
    return nullptr;
  }
  if (label->ProgressIndicator()) {
    return new ProgressLabelAccessible(label);
  }
  return label->Announced() ? new NotificationLabelAccessible(label) : nullptr;
}

// The interface made before a property changed the kind of the label (a screen reader told of its name) is
// dropped; the next one made follows the property.
void ForgetAccessible(TLabel* label) {
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

}  // namespace

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  // Qt forgets the factories with its application; a later application gets it again, and only once.
  QAccessible::removeFactory(&LabelFactory);
  QAccessible::installFactory(&LabelFactory);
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
  // Qt tells screen readers of the new name. A progress bar keeps its name: its value is what changes, and a
  // name changed at every progress point would flood the screen reader.
  if (!accessiblePrefix_.isEmpty() && !progressIndicator_) {
    setAccessibleName(SpokenText());
  }
  if (caption.isEmpty()) {
    SetProgress(0, 0);
  }
  // Orca 43 speaks a notification that comes to show wherever the focus is (a changed name or description
  // only of the focused control, and Qt 6.4 hands it the object where it expects the new text).
  if (announced_ && !caption.isEmpty() && QAccessible::isActive()) {
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
  }
  AdjustBounds();
  emit CaptionChanged(caption);
}

void TLabel::SetProgressIndicator(bool on) {
  progressIndicator_ = on;
  ForgetAccessible(this);
}

void TLabel::SetAnnounced(bool on) {
  announced_ = on;
  ForgetAccessible(this);
}

void TLabel::SetProgress(std::int32_t done, std::int32_t total) {
  if (done == progressDone_ && total == progressTotal_) {
    return;
  }
  const bool newTotal = total != progressTotal_;
  progressDone_ = done;
  progressTotal_ = total;
  // Orca speaks a progress bar's value at most every 10 s, but asks the program about every change it is
  // told of: a change is told at most every kValueEventInterval, and always a new total and the end.
  const auto now = std::chrono::steady_clock::now();
  if (!newTotal && done != total && now - lastValueEvent_ < kValueEventInterval) {
    return;
  }
  lastValueEvent_ = now;
  if (progressIndicator_ && QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, done);
    QAccessible::updateAccessibility(&event);
  }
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
