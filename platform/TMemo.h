#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "platform/AnsiText.h"

class QMenu;
class QTextLayout;

namespace vellomar {

class CharAdvances;

// Has blocks of a megabyte and more mapped on their own, so that each goes back to the system when it is
// freed (glibc would otherwise raise its threshold with every large block freed and keep the next ones in
// the heap), and lets the result box hand back the heap's free pages when it has been emptied. Called once,
// before any result box exists.
void ReturnLargeBlocksToTheSystem();

// Multi-line text box with its own font, wrapping at its right edge (at word boundaries, anywhere inside a
// longer run), a vertical scroll bar always, Enter inserting a line break and Tab moving the focus on.
// HideSelection: the selection shows only while the box has the focus.
//
// It keeps the text in one string and the start of each display line in a table, and lays out only the
// lines it paints, one short line at a time: Qt's own text boxes lay a paragraph out whole on every change,
// which for a result of ten million digits on one line costs seconds and half a gigabyte per keystroke.
// Positions are UTF-16 offsets into the text; line breaks are "\n".
class TMemo : public QAbstractScrollArea {
  Q_OBJECT
  Q_PROPERTY(TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
  Q_PROPERTY(int FontHeight READ FontHeight WRITE SetFontHeight)

 public:
  enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
  Q_ENUM(TScrollStyle)

  // Space between the frame and the text, as in Qt's own text boxes.
  static constexpr int kMargin = 4;

  explicit TMemo(QWidget* parent);
  ~TMemo() override;
  TMemo(const TMemo&) = delete;
  TMemo& operator=(const TMemo&) = delete;

  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle style);
  int FontHeight() const;
  void SetFontHeight(int height);

  // Empties the box, its undo history included, and hands the memory back.
  void Clear();
  // Replaces the whole content in one piece; the undo history starts afresh.
  void SetText(const std::string& text);
  std::string Text() const { return ToAnsi(text_); }

  QString toPlainText() const { return text_; }
  void setPlainText(const QString& text);

  qsizetype CursorPosition() const { return cursor_; }
  qsizetype SelectionAnchor() const { return anchor_; }
  bool HasSelection() const { return anchor_ != cursor_; }
  QString SelectedText() const;
  // Selects from anchor to position, the caret at position (both clamped to the text); equal, no selection.
  void SetSelection(qsizetype anchor, qsizetype position);
  // Replaces text[from, to) by text as typing would: undoable, the caret after it.
  void Replace(qsizetype from, qsizetype to, const QString& text);

  qsizetype DisplayLineCount() const { return static_cast<qsizetype>(lines_.size()); }
  // The display line that holds position, and where it starts and ends (its line break excluded).
  qsizetype LineOf(qsizetype position) const;
  qsizetype LineStart(qsizetype line) const { return lines_[static_cast<std::size_t>(line)]; }
  qsizetype LineEnd(qsizetype line) const;
  // The character cell at position in viewport coordinates, and the position nearest to a viewport point.
  QRect CharacterRect(qsizetype position) const;
  qsizetype PositionAt(QPoint point) const;
  void EnsureVisible(qsizetype position);

  bool IsUndoAvailable() const { return !undo_.empty(); }
  bool IsRedoAvailable() const { return !redo_.empty(); }

  // Qt's own context menu of a text box, in Qt's translations; the caller owns it.
  QMenu* createStandardContextMenu();

 public slots:
  void selectAll();
  void copy();
  void cut();
  void paste();
  void undo();
  void redo();

 signals:
  void textChanged();
  void selectionChanged();
  void cursorPositionChanged();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void timerEvent(QTimerEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Edit {
    qsizetype position;
    QString removed;
    QString inserted;
    qsizetype anchorBefore;
    qsizetype cursorBefore;
  };
  enum class Merge { kNo, kTyping };

  void ReplaceWholeText(QString text);
  void ApplyEdit(qsizetype from, qsizetype to, const QString& inserted, Merge merge);
  void ReportTextChange(qsizetype from, const QString& removed, const QString& inserted);
  void Rewrap();
  // After text[from, from + removed) has been replaced by inserted characters: wraps again from just before
  // the change to the first line that starts as before, and moves the later lines along.
  void RewrapEdit(qsizetype from, qsizetype removed, qsizetype inserted);
  void UpdateScrollRange();
  void UseFont();
  void HideInactiveSelection();
  bool HandleStandardKey(QKeyEvent* event);
  bool InsertTypedText(QKeyEvent* event);
  // Moves the caret, keeping the anchor when selecting; a horizontal move forgets the column kept for
  // vertical moves.
  void MoveCaret(qsizetype position, bool select, bool keepColumn = false);
  void MoveLines(qsizetype lines, bool select);
  void SelectionMayHaveChanged(qsizetype oldAnchor, qsizetype oldCursor);
  void SetClipboardText(QClipboard::Mode mode) const;
  void PasteFrom(QClipboard::Mode mode);
  void DeleteSelection();
  void RestartBlinking();
  void UpdateCaret();
  void UpdateCaretAt(qsizetype position);
  qsizetype NextCursorPosition(qsizetype position) const;
  qsizetype PreviousCursorPosition(qsizetype position) const;
  qsizetype NextWordStart(qsizetype position) const;
  qsizetype PreviousWordStart(qsizetype position) const;
  qsizetype EndOfLinePosition(qsizetype line) const;
  QString LineText(qsizetype line) const;
  void LayOutLine(QTextLayout& layout, qsizetype line) const;
  qsizetype FirstVisibleLine() const;
  int VisibleLineCount() const;
  qreal CaretX() const;
  qsizetype PositionInLine(qsizetype line, qreal x) const;

  TScrollStyle scrollBars_ = ssNone;
  QString text_;
  // Where each display line starts; never empty.
  std::vector<qsizetype> lines_{0};
  qsizetype anchor_ = 0;
  qsizetype cursor_ = 0;
  // The x the caret keeps through Up, Down and the page keys; negative when not set.
  qreal column_ = -1;
  std::vector<Edit> undo_;
  std::vector<Edit> redo_;
  std::unique_ptr<CharAdvances> advances_;
  QFont layoutFont_;
  int lineHeight_ = 1;
  int wrapWidth_ = -1;
  QBasicTimer blink_;
  bool caretShown_ = true;
  bool selectingByMouse_ = false;
  bool selectingWords_ = false;
  qsizetype wordAnchorStart_ = 0;
  qsizetype wordAnchorEnd_ = 0;
};

}  // namespace vellomar
