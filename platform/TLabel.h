#pragma once

#include <QLabel>
#include <QString>

#include <string>

#include "platform/AnsiText.h"

namespace vellomar {

// One-line label that sizes itself to its text, keeping its left edge. With a stored accessible name, its
// text is its accessible description.
class TLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE SetCaption NOTIFY CaptionChanged)

 public:
  explicit TLabel(QWidget* parent);

  void SetCaption(const QString& caption);
  void SetCaption(const std::string& caption) { SetCaption(FromAnsi(caption)); }

 signals:
  void CaptionChanged(const QString& caption);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void AdjustBounds();
};

}  // namespace vellomar
