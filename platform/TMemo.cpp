#include "platform/TMemo.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>

#include <malloc.h>

#include <algorithm>

#include "platform/FontHeight.h"

namespace vellomar {

void KeepLargeBlocksInTheHeap() {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

namespace {

bool HasLongUnbrokenRun(QStringView text, qsizetype limit) {
  qsizetype run = 0;
  for (const QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > limit) {
      return true;
    }
  }
  return false;
}

// Calls visit with the text of each paragraph that document positions [from, to) touch, cut to that range.
// Paragraph ends are white space, so no blank-free run goes from one paragraph into the next.
template <class Visit>
bool AnyParagraphPart(const QTextDocument& document, int from, int to, Visit&& visit) {
  for (QTextBlock block = document.findBlock(std::max(0, from)); block.isValid() && block.position() < to;
       block = block.next()) {
    const QString text = block.text();
    const int start = std::max(from - block.position(), 0);
    const qsizetype end = std::min<qsizetype>(to - block.position(), text.size());
    if (start < end && visit(QStringView(text).sliced(start, end - start))) {
      return true;
    }
  }
  return false;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Left to right, as the box is left-aligned. Qt would otherwise look for the direction of every
  // paragraph in its text each time it lays the paragraph out, the whole of a result of digits included.
  QTextOption option = document()->defaultTextOption();
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document()->setDefaultTextOption(option);
  UseUnshapedFont();
  // Typed, pasted, dropped or undone: every change of the content may call for the other wrapping.
  connect(document(), &QTextDocument::contentsChange, this, &TMemo::ChooseWrapping);
  connect(document(), &QTextDocument::contentsChanged, this, &TMemo::ChooseCaretBlinking);
  // Tab moves the focus on; Enter inserts a line break.
  setTabChangesFocus(true);
  SetScrollBars(ssNone);
  HideInactiveSelection();
}

TMemo::~TMemo() {
  if (caretHeld_) {
    QGuiApplication::styleHints()->setCursorFlashTime(heldFlashTime_);
  }
}

void TMemo::focusInEvent(QFocusEvent* event) {
  // Before Qt starts the blinking for the new focus.
  ChooseCaretBlinking();
  QPlainTextEdit::focusInEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  ChooseCaretBlinking();
}

void TMemo::ChooseCaretBlinking() {
  const bool hold = hasFocus() && document()->characterCount() > kLongestBlinkingText;
  if (hold == caretHeld_) {
    return;
  }
  caretHeld_ = hold;
  QStyleHints* hints = QGuiApplication::styleHints();
  if (hold) {
    heldFlashTime_ = hints->cursorFlashTime();
    // Qt's text boxes follow the change at once: a caret that was blinking stays on.
    hints->setCursorFlashTime(0);
  } else {
    hints->setCursorFlashTime(heldFlashTime_);
  }
}

void TMemo::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    UseUnshapedFont();
  } else if (event->type() == QEvent::PaletteChange) {
    // A new application palette or style brings new background and text colours.
    HideInactiveSelection();
  }
}

void TMemo::HideInactiveSelection() {
  // HideSelection: Qt paints the selection of an unfocused box in the inactive colours, so these make it
  // invisible there; the selection itself stays and shows again with the focus. Only the two inactive
  // highlight colours are the box's own; the background and text colours they copy stay inherited, so a
  // new palette changes them and this follows.
  QPalette colours = palette();
  const QColor background = colours.color(QPalette::Inactive, QPalette::Base);
  const QColor text = colours.color(QPalette::Inactive, QPalette::Text);
  if (colours.color(QPalette::Inactive, QPalette::Highlight) == background &&
      colours.color(QPalette::Inactive, QPalette::HighlightedText) == text) {
    // Also ends the change event that setting them sends.
    return;
  }
  colours.setColor(QPalette::Inactive, QPalette::Highlight, background);
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
  setPalette(colours);
}

void TMemo::UseUnshapedFont() {
  // Text that needs no shaping (Latin, digits) skips HarfBuzz, which otherwise takes a good part of every
  // keystroke in a long result; scripts that need shaping are shaped as before.
  QFont current = font();
  if ((current.styleStrategy() & QFont::PreferNoShaping) == 0) {
    current.setStyleStrategy(QFont::StyleStrategy(current.styleStrategy() | QFont::PreferNoShaping));
    setFont(current);
  }
}

void TMemo::ChooseWrapping(int position, int charsRemoved, int charsAdded) {
  if (settingText_) {
    return;
  }
  const QTextDocument& content = *document();
  const qsizetype limit = kLongestWordWrappedRun;
  const auto longRun = [limit](QStringView part) { return HasLongUnbrokenRun(part, limit); };
  bool wrapAnywhere = false;
  if (wordWrapMode() != QTextOption::WrapAnywhere) {
    // No run was too long before, and a run that touches no changed character has not changed: a long run
    // now reaches into the changed part, so it has more than limit characters within limit + 1 of it.
    wrapAnywhere = AnyParagraphPart(content, position - 1 - static_cast<int>(limit),
                                    position + charsAdded + 1 + static_cast<int>(limit), longRun);
  } else {
    const bool paragraphAdded = content.findBlock(position) != content.findBlock(position + charsAdded);
    const bool blankAdded =
        paragraphAdded || AnyParagraphPart(content, position, position + charsAdded, [](QStringView part) {
          return std::any_of(part.begin(), part.end(), [](QChar c) { return c.isSpace(); });
        });
    if (charsRemoved == 0 && !blankAdded) {
      // Runs only grew; the long one is still there.
      return;
    }
    wrapAnywhere = AnyParagraphPart(content, 0, content.characterCount(), longRun);
  }
  const QTextOption::WrapMode mode =
      wrapAnywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (mode != wordWrapMode()) {
    // Applied before Qt lays out the changed text, which it does right after this signal.
    setWordWrapMode(mode);
  }
}

void TMemo::SetScrollBars(TScrollStyle style) {
  scrollBars_ = style;
  const bool vertical = style == ssVertical || style == ssBoth;
  // Lines wrap at the right edge, so there is never anything to scroll sideways.
  const bool horizontal = (style == ssHorizontal || style == ssBoth) && lineWrapMode() == NoWrap;
  setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

int TMemo::FontHeight() const {
  return FontHeightOf(this);
}

void TMemo::SetFontHeight(int height) {
  ApplyFontHeight(this, height);
}

void TMemo::Clear() {
  clear();
}

void TMemo::SetText(const std::string& text) {
  const QString content = FromAnsi(text);
  setWordWrapMode(HasLongUnbrokenRun(content, kLongestWordWrappedRun)
                      ? QTextOption::WrapAnywhere
                      : QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The choice is made for the whole new text; Qt's emptying the box on the way must not undo it.
  const QScopedValueRollback<bool> settingText(settingText_, true);
  setPlainText(content);
}

}  // namespace vellomar
