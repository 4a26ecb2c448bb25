#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QRect>
#include <QTimer>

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
  // draws the whole line on every repaint, at about 0.13 us a character: 4 ms at this length, 0.13 s at a
  // million characters and seconds for a pasted 50 MB, which would make every keystroke slow. Every valid
  // count is far shorter.
  static constexpr int kLongestText = 32767;

  explicit TEdit(QWidget* parent);

  std::string Text() const { return ToAnsi(text()); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect CaretLine() const;
  void KeepPixelsUnderCaret();

  // Qt's caret blink repaints the caret's rectangle, and its line edit then shapes and draws the whole
  // line again for it, 1-2 ms a blink at the longest text for as long as the box has the focus. Here Qt
  // paints no caret (its width is 0) and the box draws it over Qt's painting; a blink's repaint only puts
  // back the pixels under the caret, as Qt painted them after the last change, and draws the caret on
  // them when Qt would show it.
  bool caretShown_ = true;
  QElapsedTimer sinceChange_;
  QRect caretArea_;
  QRect caretLine_;
  QPixmap underCaret_;
  // Takes them once the paint that showed they are needed is over.
  QTimer keepPixels_;
  // Set while the box lets Qt paint the pixels under the caret into underCaret_.
  bool takingPixels_ = false;
};

}  // namespace vellomar
