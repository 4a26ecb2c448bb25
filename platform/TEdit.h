#pragma once

#include <QLineEdit>

#include <string>

#include "platform/AnsiText.h"

namespace vellomar {

// One-line edit box. AutoSelect: every focus gain other than by a mouse click selects the whole text.
// HideSelection: the selection shows only while the box has the focus.
class TEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString Text READ text WRITE setText)

 public:
  // The longest text the box takes; typing stops there and a longer paste is cut to it. Qt shapes and
  // draws the whole line on every repaint, the blinking caret's included, at about 0.13 us a character:
  // 4 ms at this length, 0.13 s at a million characters and seconds for a pasted 50 MB, which would
  // keep a core busy and the window unusable. Every valid count is far shorter.
  static constexpr int kLongestText = 32767;

  explicit TEdit(QWidget* parent);

  std::string Text() const { return ToAnsi(text()); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace vellomar
