#pragma once

#include <QLabel>
#include <QString>

#include <string>

#include "platform/AnsiText.h"

namespace vellomar {

// One-line label that sizes itself to its text, keeping its left edge.
//
// For screen readers: with an AccessiblePrefix its accessible name is "<prefix>: <caption>" (the prefix alone
// while the caption is empty), so that the name says both what the label is and what it shows. An Announced
// label's every non-empty caption also becomes the accessible description of its window: screen readers
// speak a changed description of the window that holds the focus, and a label's own name only while the
// label itself has the focus, which it never takes.
class TLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE SetCaption NOTIFY CaptionChanged)
  Q_PROPERTY(QString AccessiblePrefix READ AccessiblePrefix WRITE SetAccessiblePrefix)
  Q_PROPERTY(bool Announced MEMBER announced_)

 public:
  explicit TLabel(QWidget* parent);

  void SetCaption(const QString& caption);
  void SetCaption(const std::string& caption) { SetCaption(FromAnsi(caption)); }

  QString AccessiblePrefix() const { return accessiblePrefix_; }
  void SetAccessiblePrefix(const QString& prefix);
  // What a screen reader reads for the label.
  QString SpokenText() const;

 signals:
  void CaptionChanged(const QString& caption);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void AdjustBounds();

  QString accessiblePrefix_;
  bool announced_ = false;
};

}  // namespace vellomar
