/*
 * Implements a multi-line edit box that keeps its whole text in one string and paints only the
 * lines a repaint touches. lines_ holds the start of each display line, and the vertical scroll
 * bar's value is the first line shown; painting, hit testing and caret movement are worked out
 * from these two. Keys, mouse, clipboard, drops and input methods end in MoveCaret, SetSelection
 * or ApplyEdit. A change first updates the text and caret, then wraps the lines again, then
 * reports the change, scrolls, and finally calls SelectionMayHaveChanged with the old caret. That
 * order matters, because the later steps look positions up in lines_.
 */
#include "platform/TMemo.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/FontHeight.h"
#include "platform/LineWrap.h"
#include "platform/MemoAccessibility.h"

namespace vellomar {

// Blocks of 1 MiB (1 << 20) and more are then mapped on their own instead of cut from the heap, so
// freeing one gives its memory back at once. It affects the allocator of the whole process, not
// just this box.
void ReturnLargeBlocksToTheSystem() {
  // A fixed threshold also turns off glibc's raising of it.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

namespace {

// The text a line break, a paste or a drop brings, with its line breaks as "\n" (a "\r\n" pair is one).
QString WithPlainLineBreaks(QString text) {
  // A text that needs no change is returned as it is, without a pass of replacements over a copy.
  if (!text.contains(u'\r') && !text.contains(QChar::ParagraphSeparator) &&
      !text.contains(QChar::LineSeparator)) {
    return text;
  }
  // The pair has to go first: "a\r\nb" becomes "a\nb" here, whereas replacing the single "\r"
  // before it would give "a\n\nb".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
}

// What a key press may type: printable characters, with neither Control alone held (AltGr gives
// Control+Alt on some systems and types).
bool IsTypedText(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) {
    return false;
  }
  // Control with a letter is a shortcut and types nothing, but Control together with Alt passes on
  // to the check of the characters.
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  if ((modifiers & Qt::ControlModifier) != 0 && (modifiers & Qt::AltModifier) == 0) {
    return false;
  }
  // Enter, Escape and Backspace can carry control characters as their text; these are refused
  // here, with the tab as the one exception.
  return std::all_of(text.begin(), text.end(),
                     [](QChar c) { return c.category() != QChar::Other_Control || c == u'\t'; });
}

// Marks count as part of a word, so a letter followed by a combining accent does not end the word
// in its middle.
bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

// Boundaries are found in a window of this many characters either side, so that a step through a text of
// ten million characters without a break in it looks at a few only.
constexpr qsizetype kBoundaryWindow = 64;

// Replacing a text longer than this hands the freed memory back to the system.
constexpr qsizetype kLargeText = 1 << 16;

}  // namespace

// UseFont does the first measuring and wrapping, so it has to run before anything asks for a line:
// the number of visible lines is a division by lineHeight_, and wrapping reads advances_.
TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallMemoAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // Text dropped from another program is typed where it falls; the view takes the drops, so that their
  // positions are its own.
  viewport()->setAcceptDrops(true);
  setInputMethodHints(Qt::ImhMultiLine);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // The box paints its lines itself, from the top line the scroll bar shows.
  verticalScrollBar()->setSingleStep(1);
  UseFont();
  SetScrollBars(ssNone);
  HideInactiveSelection();
  UseMemoAccessibility(this);
}

TMemo::~TMemo() = default;

// ---- properties

void TMemo::SetScrollBars(TScrollStyle style) {
  // The policy only shows or hides the bar. A hidden one still holds the range and the first
  // visible line, so the box scrolls with the caret in each style.
  scrollBars_ = style;
  const bool vertical = style == ssVertical || style == ssBoth;
  // Always on or always off, not as needed: a bar that came and went with the number of lines
  // would change the width those lines were just wrapped to.
  setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Lines wrap at the right edge, so there is never anything to scroll sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int TMemo::FontHeight() const {
  return FontHeightOf(this);
}

// If this changes the widget's font, Qt sends a FontChange event, and changeEvent has UseFont
// measure and wrap everything again.
void TMemo::SetFontHeight(int height) {
  ApplyFontHeight(this, height);
}

// Takes over the widget's current font. The widths and the line height belong together with the
// line starts made from them, so all are renewed in one go, ending with a full wrap.
void TMemo::UseFont() {
  layoutFont_ = font();
  // Lines are measured by adding up the widths of their characters; without kerning a painted line is
  // exactly that wide.
  layoutFont_.setKerning(false);
  advances_ = std::make_unique<CharAdvances>(layoutFont_);
  // Rounded up so that neighbouring lines do not overlap: a height of 15.2 gives 16. At least 1,
  // because scrolling and hit testing divide by it.
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(QFontMetricsF(layoutFont_).height())));
  wrapWidth_ = -1;
  Rewrap();
}

void TMemo::HideInactiveSelection() {
  // HideSelection: the selection of an unfocused box is painted in the inactive colours, so these make it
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

void TMemo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    UseFont();
  } else if (event->type() == QEvent::PaletteChange) {
    // A new application palette or style brings new background and text colours.
    HideInactiveSelection();
  }
}

// ---- the text

void TMemo::Clear() {
  ReplaceWholeText(QString());
}

// The converted text is stored without WithPlainLineBreaks, which setPlainText does run. LineEnd
// takes only "\n" for a line break, so callers should pass text that uses it.
void TMemo::SetText(const std::string& text) {
  ReplaceWholeText(FromAnsi(text));
}

void TMemo::setPlainText(const QString& text) {
  ReplaceWholeText(WithPlainLineBreaks(text));
}

// Puts in a new text as a fresh start: the undo and redo records are dropped, since their
// positions only fit the old text, and the replacement itself cannot be undone. Caret and anchor
// go to 0 before anything is reported, so that a listener never finds them beyond the end of a
// shorter text.
void TMemo::ReplaceWholeText(QString text) {
  QString removed = std::exchange(text_, std::move(text));
  undo_.clear();
  redo_.clear();
  const qsizetype oldAnchor = std::exchange(anchor_, 0);
  const qsizetype oldCursor = std::exchange(cursor_, 0);
  column_ = -1;
  Rewrap();
  verticalScrollBar()->setValue(0);
  // Replacing an empty text by an empty one is no change and sends no textChanged.
  if (!removed.isEmpty() || !text_.isEmpty()) {
    ReportTextChange(0, removed, text_);
  }
  SelectionMayHaveChanged(oldAnchor, oldCursor);
  // With the limit of 1 << 16, a removed text of 65536 characters is still left to the allocator,
  // and one of 65537 triggers the trimming.
  if (removed.size() > kLargeText) {
    // The old text and its undo history are freed now, unless a clipboard still holds a share of them;
    // the heap's free pages go back to the system with them.
    removed = QString();
    malloc_trim(0);
  }
}

QString TMemo::SelectedText() const {
  // The anchor is the fixed end of the selection and the cursor the moving one, so either can be
  // the larger. Equal ends give an empty string.
  const qsizetype from = std::min(anchor_, cursor_);
  // mid of the whole text shares it rather than copying ten megabytes.
  return text_.mid(from, std::max(anchor_, cursor_) - from);
}

// Both ends are limited to the text, and their order is kept: SetSelection(5, 2) selects
// characters 2 to 4 with the caret at 2.
void TMemo::SetSelection(qsizetype anchor, qsizetype position) {
  const qsizetype size = text_.size();
  const qsizetype oldAnchor = anchor_;
  const qsizetype oldCursor = cursor_;
  anchor_ = std::clamp<qsizetype>(anchor, 0, size);
  cursor_ = std::clamp<qsizetype>(position, 0, size);
  column_ = -1;
  EnsureVisible(cursor_);
  SelectionMayHaveChanged(oldAnchor, oldCursor);
}

// Positions outside the text are limited to it, and an end before the start counts as the start:
// Replace(5, 2, "x") in a text of ten characters removes nothing and inserts at 5.
void TMemo::Replace(qsizetype from, qsizetype to, const QString& text) {
  const qsizetype size = text_.size();
  from = std::clamp<qsizetype>(from, 0, size);
  to = std::clamp<qsizetype>(to, from, size);
  ApplyEdit(from, to, WithPlainLineBreaks(text), Merge::kNo);
}

// Common path of edits that can be undone. It needs 0 <= from <= to <= the text's size and line
// breaks already in the "\n" form; callers with positions or text from outside bring them into
// that shape first. The caret ends behind the inserted text with no selection.
void TMemo::ApplyEdit(qsizetype from, qsizetype to, const QString& inserted, Merge merge) {
  if (from == to && inserted.isEmpty()) {
    return;
  }
  const qsizetype oldAnchor = anchor_;
  const qsizetype oldCursor = cursor_;
  QString removed = text_.mid(from, to - from);
  text_.replace(from, to - from, inserted);
  // The redo records describe positions in the text as it was before this edit, so none of them
  // can be applied any more.
  redo_.clear();
  Edit* last = undo_.empty() ? nullptr : &undo_.back();
  // Typing joins the last record when neither removed anything and the new text starts where the
  // recorded text ends. After "a" typed at 3, a "b" at 4 fits (3 + 1 = 4), and one undo takes back
  // "ab". The last record need not have been typed itself: typing right behind a plain insertion,
  // such as a paste, joins that too.
  if (merge == Merge::kTyping && last != nullptr && last->removed.isEmpty() && removed.isEmpty() &&
      last->position + last->inserted.size() == from) {
    last->inserted += inserted;
  } else {
    // The anchor and caret from before the edit are kept, so that undo also brings back the
    // selection the edit replaced.
    undo_.push_back(Edit{from, removed, inserted, oldAnchor, oldCursor});
  }
  anchor_ = cursor_ = from + inserted.size();
  column_ = -1;
  // lines_ must fit the new text before the report, whose listeners may ask for lines, and before
  // EnsureVisible, which looks the caret's line up in it.
  RewrapEdit(from, removed.size(), inserted.size());
  ReportTextChange(from, removed, inserted);
  EnsureVisible(cursor_);
  SelectionMayHaveChanged(oldAnchor, oldCursor);
}

// Expects the text, the caret and lines_ to be in their new state already, since a listener may
// read them from within the signal. A screen reader gets one event: an insertion, a removal, or an
// update when both strings hold something.
void TMemo::ReportTextChange(qsizetype from, const QString& removed, const QString& inserted) {
  if (QAccessible::isActive()) {
    const int position = static_cast<int>(from);
    if (removed.isEmpty()) {
      QAccessibleTextInsertEvent change(this, position, inserted);
      QAccessible::updateAccessibility(&change);
    } else if (inserted.isEmpty()) {
      QAccessibleTextRemoveEvent change(this, position, removed);
      QAccessible::updateAccessibility(&change);
    } else {
      QAccessibleTextUpdateEvent change(this, position, removed, inserted);
      QAccessible::updateAccessibility(&change);
    }
  }
  viewport()->update();
  emit textChanged();
}

// Callers set the new anchor and caret first and pass the old ones, and everything here follows
// from comparing the two. It also needs lines_ to be up to date, as the caret's rectangles are
// found through it.
void TMemo::SelectionMayHaveChanged(qsizetype oldAnchor, qsizetype oldCursor) {
  RestartBlinking();
  if (oldCursor != cursor_) {
    // Where the caret was, drawn without it.
    UpdateCaretAt(std::min(oldCursor, text_.size()));
    if (QAccessible::isActive()) {
      QAccessibleTextCursorEvent moved(this, static_cast<int>(cursor_));
      QAccessible::updateAccessibility(&moved);
    }
    emit cursorPositionChanged();
  }
  // A bare caret moving from 3 to 4 had no selection and has none, so no selection change is
  // reported. Collapsing 2 to 5 into a caret at 5 is reported, because there was one before.
  const bool hadSelection = oldAnchor != oldCursor;
  if ((hadSelection || HasSelection()) && (oldAnchor != anchor_ || oldCursor != cursor_)) {
    if (QAccessible::isActive()) {
      QAccessibleTextSelectionEvent selected(this, static_cast<int>(std::min(anchor_, cursor_)),
                                             static_cast<int>(std::max(anchor_, cursor_)));
      QAccessible::updateAccessibility(&selected);
    }
    viewport()->update();
    // X11's primary selection follows the selection; a selection dragged by the mouse only when the
    // button comes up, rather than at every step.
    if (HasSelection() && !selectingByMouse_) {
      SetClipboardText(QClipboard::Selection);
    }
    emit selectionChanged();
  }
}

// ---- wrapping

void TMemo::RewrapEdit(qsizetype from, qsizetype removed, qsizetype inserted) {
  // The kept line starts are only of use if they were made for the present width; otherwise the
  // whole text is wrapped again. On entry text_ is the new text while lines_ still describes the
  // old one.
  if (wrapWidth_ != std::max(1, viewport()->width() - 2 * kMargin)) {
    Rewrap();
    return;
  }
  // The line two before the change is the first whose breaking can depend on a changed character: a line
  // breaks at the first character that does not fit, which lies at most at the start of the line after
  // next.
  const auto first = static_cast<std::size_t>(std::max<qsizetype>(0, LineOf(from) - 2));
  // How far the text behind the change has moved: replacing 2 characters by 5 gives 3, and a
  // shrinking edit gives a negative number.
  const qsizetype delta = inserted - removed;
  const qsizetype newEditEnd = from + inserted;
  auto synced = lines_.end();
  std::vector<qsizetype> fresh =
      WrapLinesFrom(text_, lines_[first], wrapWidth_, *advances_, [&](qsizetype start) {
        // Inside the inserted text no line start can be matched with an old one, since those
        // characters were not there before.
        if (start < newEditEnd) {
          return false;
        }
        // Behind the change the text is the old one moved by delta; a line starting where one started
        // before starts the same lines as before.
        const auto old = std::lower_bound(lines_.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                                          lines_.end(), start - delta);
        if (old != lines_.end() && *old == start - delta) {
          synced = old;
          return true;
        }
        return false;
      });
  // The rest is copied out before lines_ is resized, which would make synced invalid. The line at
  // synced itself is skipped, as fresh is relied on to end with that start. Example: lines start
  // at 0, 20, 40, 60 and 80, and 3 characters go in at 50; if a new line starts at 63, it matches
  // the old 60, and only 80 is taken over, as 83.
  std::vector<qsizetype> tail;
  if (synced != lines_.end()) {
    tail.assign(synced + 1, lines_.end());
    for (qsizetype& start : tail) {
      start += delta;
    }
  }
  // The line at first begins before the change, so its start and those ahead of it stay.
  lines_.resize(first + 1);
  lines_.insert(lines_.end(), fresh.begin(), fresh.end());
  lines_.insert(lines_.end(), tail.begin(), tail.end());
  UpdateScrollRange();
  viewport()->update();
}

// Wraps the whole text, which takes time with its length; RewrapEdit avoids that for edits at an
// unchanged width. The width leaves a margin on both sides and is at least 1, even in a box
// narrower than its margins.
void TMemo::Rewrap() {
  const int width = std::max(1, viewport()->width() - 2 * kMargin);
  wrapWidth_ = width;
  lines_ = WrapLines(text_, width, *advances_);
  UpdateScrollRange();
  viewport()->update();
}

void TMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new height leaves the line breaks alone and only changes how many lines fit, so the scroll
  // range is all there is to renew.
  if (viewport()->width() - 2 * kMargin != wrapWidth_) {
    Rewrap();
  } else {
    UpdateScrollRange();
  }
}

// Counts whole lines only: 95 pixels between the margins at a line height of 16 give 5, and the
// cut-off sixth is left to paintEvent. It is at least 1, so that paging still moves in a very low
// box.
int TMemo::VisibleLineCount() const {
  return std::max(1, (viewport()->height() - 2 * kMargin) / lineHeight_);
}

void TMemo::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int visible = VisibleLineCount();
  // The largest value puts the last line at the bottom of the view: 100 lines with 20 visible give
  // 0 to 80. A text that fits entirely gives 0 to 0 and does not scroll.
  bar->setRange(0, static_cast<int>(std::max<qsizetype>(0, DisplayLineCount() - visible)));
  bar->setPageStep(visible);
}

qsizetype TMemo::FirstVisibleLine() const {
  return verticalScrollBar()->value();
}

qsizetype TMemo::LineOf(qsizetype position) const {
  const auto after = std::upper_bound(lines_.begin(), lines_.end(), position);
  return std::max<qsizetype>(0, (after - lines_.begin()) - 1);
}

qsizetype TMemo::LineEnd(qsizetype line) const {
  const auto next = static_cast<std::size_t>(line) + 1;
  if (next >= lines_.size()) {
    return text_.size();
  }
  const qsizetype end = lines_[next];
  return text_[end - 1] == u'\n' ? end - 1 : end;
}

QString TMemo::LineText(qsizetype line) const {
  const qsizetype start = LineStart(line);
  return text_.sliced(start, LineEnd(line) - start);
}

// Shapes one display line as a single row. It must not wrap here, as lines_ has already decided
// where the line ends. Positions in the layout count from the line's start, and x counts from the
// left edge of the text, without the margin.
void TMemo::LayOutLine(QTextLayout& layout, qsizetype line) const {
  layout.setFont(layoutFont_);
  layout.setText(LineText(line));
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  // Keeps the shaped line with the layout, so that measuring and drawing it afterwards need not
  // shape it again.
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine row = layout.createLine();
  if (row.isValid()) {
    row.setPosition(QPointF(0, 0));
  }
  layout.endLayout();
}

// Gives the caret position closest to x, where x is measured from the text's left edge, so callers
// take the margin off first.
qsizetype TMemo::PositionInLine(qsizetype line, qreal x) const {
  QTextLayout layout;
  LayOutLine(layout, line);
  const qsizetype start = LineStart(line);
  const qsizetype end = LineEnd(line);
  qsizetype offset = layout.lineCount() > 0 ? layout.lineAt(0).xToCursor(x) : 0;
  // Past the end of a line that wrapped after a blank: before that blank, so that the caret stays on the
  // line it was put on.
  const bool wrapped = static_cast<std::size_t>(line) + 1 < lines_.size() && end == LineStart(line + 1);
  // With "one two" wrapped into "one " and "two", a click right of the first line gives offset 4,
  // which LineOf counts as the second line; 3 is returned instead.
  if (wrapped && start + offset == end && end > start && QChar(text_[end - 1]).isSpace()) {
    --offset;
  }
  return std::clamp(start + offset, start, end);
}

// Supplies the x that MoveLines remembers in column_, in the same measure PositionInLine takes.
qreal TMemo::CaretX() const {
  const qsizetype line = LineOf(cursor_);
  QTextLayout layout;
  LayOutLine(layout, line);
  return layout.lineCount() > 0 ? layout.lineAt(0).cursorToX(static_cast<int>(cursor_ - LineStart(line))) : 0;
}

// Gives the place in viewport coordinates; a line scrolled off the top has a y above the view. At
// the end of a line there is no character to measure, and the rectangle is 1 pixel wide, enough to
// stand for the caret.
QRect TMemo::CharacterRect(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, text_.size());
  const qsizetype line = LineOf(position);
  QTextLayout layout;
  LayOutLine(layout, line);
  const int offset = static_cast<int>(position - LineStart(line));
  qreal x = 0;
  qreal width = 0;
  if (layout.lineCount() > 0) {
    const QTextLine row = layout.lineAt(0);
    x = row.cursorToX(offset);
    // In right-to-left text the next position lies to the left, so only the size of the difference
    // counts.
    width = position < LineEnd(line) ? std::abs(row.cursorToX(offset + 1) - x) : 0;
  }
  const int y = kMargin + static_cast<int>(line - FirstVisibleLine()) * lineHeight_;
  return QRect(kMargin + static_cast<int>(x), y, std::max(1, static_cast<int>(std::ceil(width))),
               lineHeight_);
}

qsizetype TMemo::PositionAt(QPoint point) const {
  // Rounded down, above the first line too.
  const int offset = point.y() - kMargin;
  // Plain division would turn both -1 and 1 into row 0. At a line height of 16, an offset of -1
  // gives -((1 + 15) / 16) = -1 and -17 gives -2, so a drag above the view reaches the lines
  // before it.
  const int rows = offset >= 0 ? offset / lineHeight_ : -((-offset + lineHeight_ - 1) / lineHeight_);
  // Points above or below the text fall on its first or last line. This needs at least one display
  // line, for an empty text too.
  const qsizetype line = std::clamp<qsizetype>(FirstVisibleLine() + rows, 0, DisplayLineCount() - 1);
  return PositionInLine(line, point.x() - kMargin);
}

void TMemo::EnsureVisible(qsizetype position) {
  const qsizetype line = LineOf(position);
  const qsizetype first = FirstVisibleLine();
  const int visible = VisibleLineCount();
  if (line < first) {
    verticalScrollBar()->setValue(static_cast<int>(line));
  } else if (line >= first + visible) {
    verticalScrollBar()->setValue(static_cast<int>(line - visible + 1));
  }
}

void TMemo::scrollContentsBy(int /*dx*/, int /*dy*/) {
  viewport()->update();
}

// ---- painting

void TMemo::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const bool focused = hasFocus();
  // Without the focus this picks the colours in which HideInactiveSelection has made the selection
  // look like ordinary text.
  const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
  const QPalette& colours = palette();
  painter.setPen(colours.color(group, QPalette::Text));
  const qsizetype selectionStart = std::min(anchor_, cursor_);
  const qsizetype selectionEnd = std::max(anchor_, cursor_);
  const qsizetype first = FirstVisibleLine();
  // Only the lines the area to paint touches: a caret's blink lays out one.
  const QRect area = event->rect();
  const qsizetype top = first + std::max(0, area.top() - kMargin) / lineHeight_;
  // The end is exclusive and is the smallest of three: the number of lines, one line more than fit
  // whole, and the line holding the lowest pixel to paint. At a line height of 16, an area from 32
  // to 47 below the margin gives first + 2 up to first + 3, a single line.
  const qsizetype last = std::min({DisplayLineCount(), first + VisibleLineCount() + 1,
                                   first + (area.bottom() - kMargin) / lineHeight_ + 1});
  for (qsizetype line = top; line < last; ++line) {
    QTextLayout layout;
    LayOutLine(layout, line);
    const QPointF origin(kMargin, kMargin + static_cast<qreal>(line - first) * lineHeight_);
    const qsizetype start = LineStart(line);
    const qsizetype end = LineEnd(line);
    QList<QTextLayout::FormatRange> selections;
    // The part of the selection on this line, counted from the line's start for the layout. A
    // selected line break lies outside the line's range and shows nothing.
    const qsizetype from = std::max(selectionStart, start);
    const qsizetype to = std::min(selectionEnd, end);
    if (from < to) {
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(from - start);
      range.length = static_cast<int>(to - from);
      range.format.setBackground(colours.brush(group, QPalette::Highlight));
      range.format.setForeground(colours.brush(group, QPalette::HighlightedText));
      selections.append(range);
    }
    layout.draw(&painter, origin, selections);
    // Where a line wraps, the caret's position is both the end of one line and the start of the
    // next. Asking LineOf as well lets only the later one draw it.
    const bool caretHere = cursor_ >= start && cursor_ <= end && LineOf(cursor_) == line;
    if (focused && caretShown_ && caretHere) {
      layout.drawCursor(&painter, origin, static_cast<int>(cursor_ - start), 1);
    }
  }
}

void TMemo::UpdateCaret() {
  UpdateCaretAt(cursor_);
}

// Covers the caret with two pixels to spare on each side: for a caret at x = 50, the pixels 48 to
// 52.
void TMemo::UpdateCaretAt(qsizetype position) {
  QRect caret = CharacterRect(position);
  caret.setLeft(caret.left() - 2);
  caret.setWidth(5);
  viewport()->update(caret);
}

// Shows the caret at once and starts the rhythm anew, so it stays visible while it is being moved.
// A flash time of 1000 ms switches it every 500 ms; a time of 0 or less, or a box without the
// focus, runs no timer.
void TMemo::RestartBlinking() {
  const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
  caretShown_ = true;
  if (hasFocus() && flashTime > 0) {
    blink_.start(flashTime / 2, this);
  } else {
    blink_.stop();
  }
  UpdateCaret();
}

void TMemo::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caretShown_ = !caretShown_;
    // Only the caret's own few pixels are painted again, whatever the text holds.
    UpdateCaret();
    return;
  }
  QAbstractScrollArea::timerEvent(event);
}

void TMemo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlinking();
  // The whole view, not just the caret, since the selection changes between its inactive and
  // active colours.
  viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // caretShown_ can stay as it is, because paintEvent draws no caret without the focus.
  blink_.stop();
  viewport()->update();
}

// ---- caret movement

qsizetype TMemo::NextCursorPosition(qsizetype position) const {
  // Steps over a whole user-perceived character: from before an "e" followed by a combining accent
  // it moves on by 2, so the caret does not stop between them.
  if (position >= text_.size()) {
    return text_.size();
  }
  const qsizetype from = std::max<qsizetype>(0, position - kBoundaryWindow);
  const qsizetype to = std::min(text_.size(), position + kBoundaryWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text_).sliced(from, to - from));
  finder.setPosition(position - from);
  const qsizetype next = finder.toNextBoundary();
  // The finder counts from the start of the window, so from is added back. If it finds no
  // boundary, the step is one code unit, and the caret still moves.
  return next < 0 ? position + 1 : from + next;
}

qsizetype TMemo::PreviousCursorPosition(qsizetype position) const {
  if (position <= 0) {
    return 0;
  }
  const qsizetype from = std::max<qsizetype>(0, position - kBoundaryWindow);
  const qsizetype to = std::min(text_.size(), position + kBoundaryWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text_).sliced(from, to - from));
  finder.setPosition(position - from);
  const qsizetype previous = finder.toPreviousBoundary();
  return previous < 0 ? position - 1 : from + previous;
}

// Skips the word at the position, or one other character, and then any blanks, line breaks
// included. In "foo, bar", 0 leads to 3, the comma, and 3 leads to 5. Starting on a blank skips
// only the blanks.
qsizetype TMemo::NextWordStart(qsizetype position) const {
  const qsizetype size = text_.size();
  if (position < size && IsWordChar(text_[position])) {
    while (position < size && IsWordChar(text_[position])) {
      ++position;
    }
  } else if (position < size && !QChar(text_[position]).isSpace()) {
    ++position;
  }
  while (position < size && QChar(text_[position]).isSpace()) {
    ++position;
  }
  return position;
}

// The mirror image: blanks first, then a word or one other character. In "foo, bar", 8 leads to 5,
// 5 to 3 and 3 to 0.
qsizetype TMemo::PreviousWordStart(qsizetype position) const {
  while (position > 0 && QChar(text_[position - 1]).isSpace()) {
    --position;
  }
  if (position > 0 && IsWordChar(text_[position - 1])) {
    while (position > 0 && IsWordChar(text_[position - 1])) {
      --position;
    }
  } else if (position > 0) {
    --position;
  }
  return position;
}

// For the line "one " that wraps before "two", this is 3 rather than 4, as position 4 would show
// the caret at the start of the next line.
qsizetype TMemo::EndOfLinePosition(qsizetype line) const {
  const qsizetype end = LineEnd(line);
  // A line that wrapped after a blank ends before it, so that the caret stays on the line.
  const bool wrapped = static_cast<std::size_t>(line) + 1 < lines_.size() && end == LineStart(line + 1);
  if (wrapped && end > LineStart(line) && QChar(text_[end - 1]).isSpace()) {
    return end - 1;
  }
  return end;
}

// With select the anchor stays and the selection grows or shrinks; without it the anchor follows
// and the selection is gone. Only MoveLines keeps the column, any other movement forgets it.
void TMemo::MoveCaret(qsizetype position, bool select, bool keepColumn) {
  const qsizetype oldAnchor = anchor_;
  const qsizetype oldCursor = cursor_;
  cursor_ = std::clamp<qsizetype>(position, 0, text_.size());
  if (!select) {
    anchor_ = cursor_;
  }
  if (!keepColumn) {
    column_ = -1;
  }
  EnsureVisible(cursor_);
  SelectionMayHaveChanged(oldAnchor, oldCursor);
}

void TMemo::MoveLines(qsizetype lines, bool select) {
  // The column is measured at the first vertical step and kept for those that follow, so that
  // passing through a short line does not lose the original x.
  if (column_ < 0) {
    column_ = CaretX();
  }
  const qsizetype line = LineOf(cursor_);
  const qsizetype target = line + lines;
  qsizetype position = 0;
  if (target < 0) {
    position = 0;
  } else if (target >= DisplayLineCount()) {
    position = text_.size();
  } else {
    position = PositionInLine(target, column_);
  }
  const qsizetype scroll = std::clamp<qsizetype>(lines, -VisibleLineCount(), VisibleLineCount());
  // A single step leaves scrolling to EnsureVisible in MoveCaret. For a page the bar moves first,
  // so the caret stays at about the same height in the view, and EnsureVisible then has little or
  // nothing to correct.
  if (std::abs(lines) > 1) {
    // The page keys scroll the page along with the caret.
    verticalScrollBar()->setValue(static_cast<int>(FirstVisibleLine() + scroll));
  }
  MoveCaret(position, select, true);
}

// ---- editing

void TMemo::DeleteSelection() {
  if (HasSelection()) {
    ApplyEdit(std::min(anchor_, cursor_), std::max(anchor_, cursor_), QString(), Merge::kNo);
  }
}

void TMemo::selectAll() {
  // The caret goes to the end of the text, so a long text scrolls there.
  SetSelection(0, text_.size());
}

void TMemo::SetClipboardText(QClipboard::Mode mode) const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Only some systems have a primary selection, X11 among them. The check sits here so that
  // callers following the selection need not ask.
  if (mode == QClipboard::Selection && !clipboard->supportsSelection()) {
    return;
  }
  clipboard->setText(SelectedText(), mode);
}

void TMemo::copy() {
  if (HasSelection()) {
    SetClipboardText(QClipboard::Clipboard);
  }
}

void TMemo::cut() {
  if (HasSelection()) {
    // Copying comes first, as deleting leaves no selection to copy.
    copy();
    DeleteSelection();
  }
}

void TMemo::PasteFrom(QClipboard::Mode mode) {
  const QString text = QGuiApplication::clipboard()->text(mode);
  // An empty clipboard, or one without text, leaves the selection untouched instead of deleting
  // it.
  if (!text.isEmpty()) {
    ApplyEdit(std::min(anchor_, cursor_), std::max(anchor_, cursor_), WithPlainLineBreaks(text), Merge::kNo);
  }
}

void TMemo::paste() {
  PasteFrom(QClipboard::Clipboard);
}

void TMemo::undo() {
  if (undo_.empty()) {
    return;
  }
  // Applied directly and not through ApplyEdit, which would clear the redo records and record the
  // undo as a new edit. The position still fits, because records are taken back strictly in
  // reverse order.
  Edit edit = std::move(undo_.back());
  undo_.pop_back();
  const qsizetype oldAnchor = anchor_;
  const qsizetype oldCursor = cursor_;
  // Swaps the inserted text for the removed one: for "old" replaced by "longer" at 3, six
  // characters from 3 on become "old" again. The lengths given to RewrapEdit and the texts
  // reported are exchanged in the same way.
  text_.replace(edit.position, edit.inserted.size(), edit.removed);
  anchor_ = edit.anchorBefore;
  cursor_ = edit.cursorBefore;
  column_ = -1;
  RewrapEdit(edit.position, edit.inserted.size(), edit.removed.size());
  ReportTextChange(edit.position, edit.inserted, edit.removed);
  EnsureVisible(cursor_);
  // Moved only now, since the steps above still read the record's strings.
  redo_.push_back(std::move(edit));
  SelectionMayHaveChanged(oldAnchor, oldCursor);
}

void TMemo::redo() {
  if (redo_.empty()) {
    return;
  }
  Edit edit = std::move(redo_.back());
  redo_.pop_back();
  const qsizetype oldAnchor = anchor_;
  const qsizetype oldCursor = cursor_;
  text_.replace(edit.position, edit.removed.size(), edit.inserted);
  // Leaves the caret behind the inserted text, as ApplyEdit did; the stored anchor and caret are
  // those from before the edit and serve undo only.
  anchor_ = cursor_ = edit.position + edit.inserted.size();
  column_ = -1;
  RewrapEdit(edit.position, edit.removed.size(), edit.inserted.size());
  ReportTextChange(edit.position, edit.removed, edit.inserted);
  EnsureVisible(cursor_);
  undo_.push_back(std::move(edit));
  SelectionMayHaveChanged(oldAnchor, oldCursor);
}

// ---- keyboard

bool TMemo::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // The box's own keys go to it before any shortcut of the window.
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsTypedText(*key) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) ||
        key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) ||
        key->matches(QKeySequence::Redo) || key->matches(QKeySequence::SelectAll) ||
        key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Home ||
        key->key() == Qt::Key_End) {
      // Accepting the override makes Qt deliver the key as an ordinary press, which keyPressEvent
      // handles; otherwise a window shortcut on the same key would take it.
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

// Carries out the key if it is a movement, clipboard, undo or deletion key and tells whether it
// was one. On false, keyPressEvent goes on to try it as typed text.
bool TMemo::HandleStandardKey(QKeyEvent* event) {
  struct Move {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
  };
  const qsizetype line = LineOf(cursor_);
  const qsizetype page = VisibleLineCount();
  const auto matches = [event](QKeySequence::StandardKey key) { return event->matches(key); };
  if (matches(QKeySequence::MoveToNextChar) || matches(QKeySequence::SelectNextChar)) {
    const bool select = matches(QKeySequence::SelectNextChar);
    // With a selection, the plain key only collapses it to its right end without a step: 2 to 5
    // becomes a caret at 5. The previous-character key below goes to 2 in the same way.
    MoveCaret(HasSelection() && !select ? std::max(anchor_, cursor_) : NextCursorPosition(cursor_), select);
  } else if (matches(QKeySequence::MoveToPreviousChar) || matches(QKeySequence::SelectPreviousChar)) {
    const bool select = matches(QKeySequence::SelectPreviousChar);
    MoveCaret(HasSelection() && !select ? std::min(anchor_, cursor_) : PreviousCursorPosition(cursor_),
              select);
  } else if (matches(QKeySequence::MoveToNextWord) || matches(QKeySequence::SelectNextWord)) {
    MoveCaret(NextWordStart(cursor_), matches(QKeySequence::SelectNextWord));
  } else if (matches(QKeySequence::MoveToPreviousWord) || matches(QKeySequence::SelectPreviousWord)) {
    MoveCaret(PreviousWordStart(cursor_), matches(QKeySequence::SelectPreviousWord));
  } else if (matches(QKeySequence::MoveToNextLine) || matches(QKeySequence::SelectNextLine)) {
    MoveLines(1, matches(QKeySequence::SelectNextLine));
  } else if (matches(QKeySequence::MoveToPreviousLine) || matches(QKeySequence::SelectPreviousLine)) {
    MoveLines(-1, matches(QKeySequence::SelectPreviousLine));
  } else if (matches(QKeySequence::MoveToNextPage) || matches(QKeySequence::SelectNextPage)) {
    MoveLines(page, matches(QKeySequence::SelectNextPage));
  } else if (matches(QKeySequence::MoveToPreviousPage) || matches(QKeySequence::SelectPreviousPage)) {
    MoveLines(-page, matches(QKeySequence::SelectPreviousPage));
  } else if (matches(QKeySequence::MoveToStartOfLine) || matches(QKeySequence::SelectStartOfLine)) {
    MoveCaret(LineStart(line), matches(QKeySequence::SelectStartOfLine));
  } else if (matches(QKeySequence::MoveToEndOfLine) || matches(QKeySequence::SelectEndOfLine)) {
    MoveCaret(EndOfLinePosition(line), matches(QKeySequence::SelectEndOfLine));
  } else if (matches(QKeySequence::MoveToStartOfBlock) || matches(QKeySequence::SelectStartOfBlock)) {
    // A block is what lies between two line breaks, however many display lines it wraps into, so
    // the text is searched rather than lines_.
    qsizetype start = cursor_;
    while (start > 0 && text_[start - 1] != u'\n') {
      --start;
    }
    MoveCaret(start, matches(QKeySequence::SelectStartOfBlock));
  } else if (matches(QKeySequence::MoveToEndOfBlock) || matches(QKeySequence::SelectEndOfBlock)) {
    const qsizetype end = text_.indexOf(u'\n', cursor_);
    MoveCaret(end < 0 ? text_.size() : end, matches(QKeySequence::SelectEndOfBlock));
  } else if (matches(QKeySequence::MoveToStartOfDocument) || matches(QKeySequence::SelectStartOfDocument)) {
    MoveCaret(0, matches(QKeySequence::SelectStartOfDocument));
  } else if (matches(QKeySequence::MoveToEndOfDocument) || matches(QKeySequence::SelectEndOfDocument)) {
    MoveCaret(text_.size(), matches(QKeySequence::SelectEndOfDocument));
  } else if (matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (matches(QKeySequence::Copy)) {
    copy();
  } else if (matches(QKeySequence::Cut)) {
    cut();
  } else if (matches(QKeySequence::Paste)) {
    paste();
  } else if (matches(QKeySequence::Undo)) {
    undo();
  } else if (matches(QKeySequence::Redo)) {
    redo();
  } else if (matches(QKeySequence::InsertParagraphSeparator) || matches(QKeySequence::InsertLineSeparator)) {
    // A line break starts a record of its own. If it replaced no selection, text typed right
    // behind it joins that record and is undone together with it.
    ApplyEdit(std::min(anchor_, cursor_), std::max(anchor_, cursor_), QStringLiteral("\n"), Merge::kNo);
  } else if (matches(QKeySequence::DeleteStartOfWord)) {
    if (HasSelection()) {
      DeleteSelection();
    } else {
      // At the start of the text both positions are 0, and ApplyEdit does nothing for an empty
      // range without new text. The same holds for the forward deletions at the end.
      ApplyEdit(PreviousWordStart(cursor_), cursor_, QString(), Merge::kNo);
    }
  } else if (matches(QKeySequence::DeleteEndOfWord)) {
    if (HasSelection()) {
      DeleteSelection();
    } else {
      ApplyEdit(cursor_, NextWordStart(cursor_), QString(), Merge::kNo);
    }
  } else if (matches(QKeySequence::Delete)) {
    if (HasSelection()) {
      DeleteSelection();
    } else {
      // Deleting forward removes a whole user-perceived character, accents included, unlike
      // Backspace.
      ApplyEdit(cursor_, NextCursorPosition(cursor_), QString(), Merge::kNo);
    }
  } else if (event->key() == Qt::Key_Backspace && (event->modifiers() & ~Qt::ShiftModifier) == 0) {
    if (HasSelection()) {
      DeleteSelection();
    } else if (cursor_ > 0) {
      // One code point back, as Qt's boxes do, so that a base letter keeps its accent or the reverse.
      const bool pair = cursor_ > 1 && QChar(text_[cursor_ - 1]).isLowSurrogate() &&
                        QChar(text_[cursor_ - 2]).isHighSurrogate();
      // A character outside the basic plane takes two code units, which go together; removing one
      // would leave half a character in the text.
      ApplyEdit(cursor_ - (pair ? 2 : 1), cursor_, QString(), Merge::kNo);
    }
  } else {
    return false;
  }
  return true;
}

bool TMemo::InsertTypedText(QKeyEvent* event) {
  if (!IsTypedText(*event)) {
    return false;
  }
  // Typing over a selection gets its own record. Replacing "abc" by "x" and typing "y" makes two,
  // because the first removed something and nothing can join it.
  ApplyEdit(std::min(anchor_, cursor_), std::max(anchor_, cursor_), event->text(),
            HasSelection() ? Merge::kNo : Merge::kTyping);
  return true;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  if (HandleStandardKey(event) || InsertTypedText(event)) {
    event->accept();
    return;
  }
  // Left to the parent widget, so that keys such as Escape can still work in the window.
  event->ignore();
}

// ---- mouse

void TMemo::mousePressEvent(QMouseEvent* event) {
  const qsizetype position = PositionAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    // Set before the caret moves, as SelectionMayHaveChanged then leaves the primary selection
    // alone until the button is released.
    selectingByMouse_ = true;
    selectingWords_ = false;
    MoveCaret(position, (event->modifiers() & Qt::ShiftModifier) != 0);
  } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    // Giving up the selection does not empty the primary one, which is only set from a non-empty
    // selection. Text selected in this box can therefore be pasted elsewhere in it.
    MoveCaret(position, false);
    PasteFrom(QClipboard::Selection);
  }
  event->accept();
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
  if (!selectingByMouse_ || (event->buttons() & Qt::LeftButton) == 0) {
    return;
  }
  const QPoint point = event->position().toPoint();
  // Dragged past the top or the bottom: the text scrolls a line per move.
  if (point.y() < 0) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
  } else if (point.y() > viewport()->height()) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
  }
  qsizetype position = PositionAt(point);
  if (selectingWords_) {
    const qsizetype oldAnchor = anchor_;
    const qsizetype oldCursor = cursor_;
    // Dragging to before the double-clicked word turns the selection round: the anchor goes to the
    // word's end, so the word stays selected. The + 1 makes the search include the character under
    // the pointer: in "foo bar", position 1 gives PreviousWordStart(2) = 0.
    if (position < wordAnchorStart_) {
      anchor_ = wordAnchorEnd_;
      cursor_ = PreviousWordStart(position + 1);
    } else {
      anchor_ = wordAnchorStart_;
      // Forwards, the caret follows the pointer by characters but does not go back into the word:
      // with the word at 4 to 7, a pointer at 5 gives 7 and one at 9 gives 9.
      cursor_ = std::max(wordAnchorEnd_, position);
    }
    EnsureVisible(cursor_);
    SelectionMayHaveChanged(oldAnchor, oldCursor);
    return;
  }
  MoveCaret(position, true);
}

void TMemo::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && selectingByMouse_) {
    selectingByMouse_ = false;
    if (HasSelection()) {
      SetClipboardText(QClipboard::Selection);
    }
  }
  event->accept();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  const qsizetype position = PositionAt(event->position().toPoint());
  const qsizetype from = std::max<qsizetype>(0, position - kBoundaryWindow);
  const qsizetype to = std::min(text_.size(), position + kBoundaryWindow);
  qsizetype start = position;
  qsizetype end = position;
  if (position < text_.size() && IsWordChar(text_[position])) {
    // The word around the click; within the window, as a run of millions of digits has no end nearby.
    while (start > from && IsWordChar(text_[start - 1])) {
      --start;
    }
    while (end < to && IsWordChar(text_[end])) {
      ++end;
    }
  } else if (position < text_.size()) {
    // Any other character, a blank too, is selected alone. Past the end of the text both ends are
    // equal and nothing is selected.
    end = position + 1;
  }
  selectingByMouse_ = true;
  selectingWords_ = true;
  // The word's bounds are kept for mouseMoveEvent, which extends from them while the button stays
  // down. For a click at 5 in "foo bar" they are 4 and 7.
  wordAnchorStart_ = start;
  wordAnchorEnd_ = end;
  SetSelection(start, end);
  event->accept();
}

// ---- dropped text

void TMemo::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasText()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TMemo::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasText()) {
    event->acceptProposedAction();
    // The caret shows where the text would go.
    MoveCaret(PositionAt(event->position().toPoint()), false);
  } else {
    event->ignore();
  }
}

void TMemo::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasText()) {
    event->ignore();
    return;
  }
  const qsizetype position = PositionAt(event->position().toPoint());
  // Done before the edit, so that the drop replaces no selection and its undo record returns the
  // caret to the drop point.
  MoveCaret(position, false);
  ApplyEdit(position, position, WithPlainLineBreaks(event->mimeData()->text()), Merge::kNo);
  event->acceptProposedAction();
  setFocus(Qt::MouseFocusReason);
}

// ---- context menu and input methods

QMenu* TMemo::createStandardContextMenu() {
  // Made anew for each opening, with entries enabled by the state at that moment. The box is its
  // parent, but the caller has to see to its earlier deletion.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const bool shortcuts = QGuiApplication::styleHints()->showShortcutsInContextMenus();
  const auto text = [shortcuts](const char* source, QKeySequence::StandardKey key) {
    // Uses the texts Qt has for its own text boxes, so that its translations apply here as well.
    QString label = QCoreApplication::translate("QWidgetTextControl", source);
    if (shortcuts && key != QKeySequence::UnknownKey) {
      // Text behind a tab is shown in the menu's shortcut column; it registers no shortcut, the
      // keys themselves being handled by HandleStandardKey.
      label += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    }
    return label;
  };
  QAction* action = menu->addAction(text("&Undo", QKeySequence::Undo), this, &TMemo::undo);
  action->setEnabled(IsUndoAvailable());
  action = menu->addAction(text("&Redo", QKeySequence::Redo), this, &TMemo::redo);
  action->setEnabled(IsRedoAvailable());
  menu->addSeparator();
  action = menu->addAction(text("Cu&t", QKeySequence::Cut), this, &TMemo::cut);
  action->setEnabled(HasSelection());
  action = menu->addAction(text("&Copy", QKeySequence::Copy), this, &TMemo::copy);
  action->setEnabled(HasSelection());
  action = menu->addAction(text("&Paste", QKeySequence::Paste), this, &TMemo::paste);
  action->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
  action = menu->addAction(text("Delete", QKeySequence::UnknownKey), this, &TMemo::DeleteSelection);
  action->setEnabled(HasSelection());
  menu->addSeparator();
  action = menu->addAction(text("Select All", QKeySequence::SelectAll), this, &TMemo::selectAll);
  action->setEnabled(!text_.isEmpty());
  return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  // popup returns while the menu is still open, so it cannot be deleted here. Without this each
  // opening would leave a menu behind until the box is destroyed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Opened by the menu key: at the caret.
  const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                        ? viewport()->mapToGlobal(CharacterRect(cursor_).bottomLeft())
                        : event->globalPos();
  menu->popup(at);
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
  // Only what the input method commits; a preedit string is its own to show.
  if (!event->commitString().isEmpty() || event->replacementLength() != 0) {
    qsizetype from = std::min(anchor_, cursor_);
    qsizetype to = std::max(anchor_, cursor_);
    // Without a selection, the input method can name a range relative to the caret: with the caret
    // at 10, a start of -3 and a length of 3 replace 7 to 10. Both ends are limited to the text.
    // With a selection the range is ignored and the selection replaced.
    if (event->replacementLength() != 0 && !HasSelection()) {
      from = std::clamp<qsizetype>(cursor_ + event->replacementStart(), 0, text_.size());
      to = std::clamp<qsizetype>(from + event->replacementLength(), from, text_.size());
    }
    ApplyEdit(from, to, event->commitString(), Merge::kTyping);
  }
  event->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  const qsizetype line = LineOf(cursor_);
  const qsizetype start = LineStart(line);
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      // CharacterRect counts from the viewport, while the input method expects the widget's
      // coordinates.
      return CharacterRect(cursor_).translated(viewport()->pos());
    case Qt::ImFont:
      return layoutFont_;
    case Qt::ImSurroundingText:
      // The caret's display line: an input method never needs ten million characters.
      return LineText(line);
    case Qt::ImCursorPosition:
      // Counted from the line's start, to match the line given as surrounding text.
      return static_cast<int>(cursor_ - start);
    case Qt::ImAnchorPosition:
      // An anchor on another line is moved to the nearer end of this one: on a line from 40 to 60
      // with the caret at 45, an anchor at 10 is reported as 0 and the caret as 5.
      return static_cast<int>(std::clamp(anchor_, start, LineEnd(line)) - start);
    case Qt::ImCurrentSelection:
      return SelectedText();
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace vellomar
