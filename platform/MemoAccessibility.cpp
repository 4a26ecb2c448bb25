#include "platform/MemoAccessibility.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

#include "platform/TMemo.h"

namespace vellomar {

namespace {

// Word and sentence boundaries are looked for this far either side of an offset: a run of ten million
// digits is one word, and no screen reader wants it read whole.
constexpr qsizetype kBoundaryWindow = 4096;

class AccessibleMemo : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
 public:
  explicit AccessibleMemo(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) {
      return Memo()->toPlainText();
    }
    return QAccessibleWidget::text(type);
  }

  // ---- QAccessibleTextInterface

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    const TMemo* memo = Memo();
    if (selectionIndex == 0 && memo->HasSelection()) {
      *startOffset = static_cast<int>(std::min(memo->SelectionAnchor(), memo->CursorPosition()));
      *endOffset = static_cast<int>(std::max(memo->SelectionAnchor(), memo->CursorPosition()));
    }
  }
  int selectionCount() const override { return Memo()->HasSelection() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) {
      Memo()->SetSelection(Memo()->CursorPosition(), Memo()->CursorPosition());
    }
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex == 0) {
      Memo()->SetSelection(startOffset, endOffset);
    }
  }
  int cursorPosition() const override { return static_cast<int>(Memo()->CursorPosition()); }
  void setCursorPosition(int position) override { Memo()->SetSelection(position, position); }

  QString text(int startOffset, int endOffset) const override {
    const QString content = Memo()->toPlainText();
    const qsizetype from = std::clamp<qsizetype>(startOffset, 0, content.size());
    const qsizetype to =
        std::clamp<qsizetype>(endOffset < 0 ? content.size() : endOffset, from, content.size());
    return content.mid(from, to - from);
  }
  int characterCount() const override { return static_cast<int>(Memo()->toPlainText().size()); }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                       int* endOffset) const override {
    return Piece(Segment(offset, type), startOffset, endOffset);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                           int* endOffset) const override {
    const auto [start, end] = Segment(offset, type);
    if (start <= 0 || type == QAccessible::NoBoundary) {
      return Piece({0, 0}, startOffset, endOffset);
    }
    return Piece(Segment(static_cast<int>(start - 1), type), startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                          int* endOffset) const override {
    const auto [start, end] = Segment(offset, type);
    const qsizetype size = Memo()->toPlainText().size();
    if (end >= size || end <= start || type == QAccessible::NoBoundary) {
      return Piece({size, size}, startOffset, endOffset);
    }
    return Piece(Segment(static_cast<int>(end), type), startOffset, endOffset);
  }

  QRect characterRect(int offset) const override {
    const TMemo* memo = Memo();
    const QRect rect = memo->CharacterRect(offset);
    return QRect(memo->viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const TMemo* memo = Memo();
    const QPoint local = memo->viewport()->mapFromGlobal(point);
    if (!memo->viewport()->rect().contains(local)) {
      return -1;
    }
    return static_cast<int>(memo->PositionAt(local));
  }
  void scrollToSubstring(int startIndex, int /*endIndex*/) override { Memo()->EnsureVisible(startIndex); }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    // One run of the box's own font and colours over the whole text.
    const int count = characterCount();
    *startOffset = offset < 0 || offset > count ? -1 : 0;
    *endOffset = offset < 0 || offset > count ? -1 : count;
    return QString();
  }

  // ---- QAccessibleEditableTextInterface

  void deleteText(int startOffset, int endOffset) override {
    Memo()->Replace(startOffset, endOffset, QString());
  }
  void insertText(int offset, const QString& text) override { Memo()->Replace(offset, offset, text); }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    Memo()->Replace(startOffset, endOffset, text);
  }

 private:
  TMemo* Memo() const { return static_cast<TMemo*>(widget()); }

  QString Piece(std::pair<qsizetype, qsizetype> range, int* startOffset, int* endOffset) const {
    *startOffset = static_cast<int>(range.first);
    *endOffset = static_cast<int>(range.second);
    return Memo()->toPlainText().mid(range.first, range.second - range.first);
  }

  // The piece of the given kind around offset; an offset at the end (or past it) has an empty one there.
  std::pair<qsizetype, qsizetype> Segment(int offset, QAccessible::TextBoundaryType type) const {
    const TMemo* memo = Memo();
    const QString content = memo->toPlainText();
    const qsizetype size = content.size();
    if (type == QAccessible::NoBoundary) {
      return {0, size};
    }
    if (offset < 0 || offset >= size) {
      if (type == QAccessible::LineBoundary && offset == size && size > 0) {
        // The last line, for a caret at the very end.
        const qsizetype line = memo->LineOf(size);
        return {memo->LineStart(line), size};
      }
      return {size, size};
    }
    switch (type) {
      case QAccessible::LineBoundary: {
        // The line as shown, with the line break that ends it.
        const qsizetype line = memo->LineOf(offset);
        const qsizetype end = line + 1 < memo->DisplayLineCount() ? memo->LineStart(line + 1) : size;
        return {memo->LineStart(line), end};
      }
      case QAccessible::ParagraphBoundary: {
        const qsizetype start = offset > 0 ? content.lastIndexOf(u'\n', offset - 1) + 1 : 0;
        const qsizetype lineBreak = content.indexOf(u'\n', offset);
        return {start, lineBreak < 0 ? size : lineBreak + 1};
      }
      case QAccessible::CharBoundary:
        return Bounded(content, offset, QTextBoundaryFinder::Grapheme);
      case QAccessible::WordBoundary:
        return Bounded(content, offset, QTextBoundaryFinder::Word);
      case QAccessible::SentenceBoundary:
        return Bounded(content, offset, QTextBoundaryFinder::Sentence);
      default:
        return {0, size};
    }
  }

  // The boundaries of the given kind nearest offset on either side, looked for within the window; offset
  // lies inside the text. Every step moves the finder on or ends, so this always returns.
  static std::pair<qsizetype, qsizetype> Bounded(const QString& content, qsizetype offset,
                                                 QTextBoundaryFinder::BoundaryType type) {
    const qsizetype from = std::max<qsizetype>(0, offset - kBoundaryWindow);
    const qsizetype to = std::min(content.size(), offset + kBoundaryWindow + 1);
    QTextBoundaryFinder finder(type, QStringView(content).sliced(from, to - from));
    finder.setPosition(offset - from + 1);
    const qsizetype start = finder.toPreviousBoundary();
    finder.setPosition(offset - from);
    const qsizetype end = finder.toNextBoundary();
    return {start < 0 ? from : from + start, end < 0 ? to : from + end};
  }
};

QAccessibleInterface* MemoFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(TMemo::staticMetaObject.className()) && object != nullptr &&
      object->isWidgetType()) {
    return new AccessibleMemo(static_cast<TMemo*>(object));
  }
  return nullptr;
}

}  // namespace

void InstallMemoAccessibility() {
  // Qt keeps a factory once, and forgets its factories when the application object ends; so every box
  // installs it again.
  QAccessible::installFactory(MemoFactory);
}

void UseMemoAccessibility(TMemo* memo) {
  // An event sent while the box was still being made (with a screen reader running) has Qt make and keep
  // an interface for the scroll area it then was; that one goes, and the box's own is made.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(memo);
  if (made != nullptr && dynamic_cast<AccessibleMemo*>(made) == nullptr) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    QAccessible::queryAccessibleInterface(memo);
  }
}

}  // namespace vellomar
