#pragma once

#include <QPlainTextEdit>

#include <string>

#include "platform/AnsiText.h"

namespace vellomar {

// Qt lays a paragraph out anew on every change in it, and for a result of a million digits it takes and
// gives back one block of about 35 MB each time. By default glibc maps such a block afresh and returns it
// to the kernel on release, so every keystroke faults its pages in again. This has blocks up to 64 MB come
// from the heap instead, which is trimmed only when 128 MB of it lie free. Called once, before any result
// box exists.
void KeepLargeBlocksInTheHeap();

// Multi-line text box with its own font, wrapping at its right edge, a vertical scroll bar always, Tab
// moving the focus on. HideSelection: the selection shows only while the box has the focus. Whenever its
// content changes it wraps anywhere if the text holds a blank-free run longer than kLongestWordWrappedRun,
// and at word boundaries otherwise.
class TMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
  Q_PROPERTY(int FontHeight READ FontHeight WRITE SetFontHeight)

 public:
  enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
  Q_ENUM(TScrollStyle)

  // A blank-free run longer than this can never wrap at a word boundary in a box of any usable width, so
  // a text holding one is wrapped anywhere: it looks the same, and Qt's word-boundary wrapping of such a
  // run costs time quadratic in its length.
  static constexpr qsizetype kLongestWordWrappedRun = 1024;

  // Longer than this, the caret stops blinking while the box has the focus: Qt lays the visible paragraph
  // out again for every blink, which for a long text costs a good part of a core for as long as the caret
  // stays there. Typing, selecting and scrolling are unchanged, and the caret still shows where it is.
  static constexpr int kLongestBlinkingText = 100000;

  explicit TMemo(QWidget* parent);
  ~TMemo() override;
  TMemo(const TMemo&) = delete;
  TMemo& operator=(const TMemo&) = delete;

  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle style);
  int FontHeight() const;
  void SetFontHeight(int height);

  void Clear();
  // Replaces the whole content in one piece.
  void SetText(const std::string& text);
  std::string Text() const { return ToAnsi(toPlainText()); }

 protected:
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UseUnshapedFont();
  void HideInactiveSelection();
  void ChooseCaretBlinking();
  void ChooseWrapping(int position, int charsRemoved, int charsAdded);

  TScrollStyle scrollBars_ = ssNone;
  // Set while SetText replaces the content, for which it has chosen the wrapping already.
  bool settingText_ = false;
  // Set while this box holds the caret still. Qt reads the blink interval from the application's style
  // hints, with no setting per box; the interval it had is kept here and given back when the focus leaves,
  // before the next control takes it.
  bool caretHeld_ = false;
  int heldFlashTime_ = 0;
};

}  // namespace vellomar
