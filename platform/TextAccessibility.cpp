#include "platform/TextAccessibility.h"

#include <QAccessibleInterface>
#include <QList>
#include <QObject>
#include <QPair>
#include <QScopedValueRollback>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

#include "platform/TEdit.h"

namespace vellomar {

namespace {

// The ends of the segments of text for a boundary type, 0 and the length included, in ascending order.
// Every step of QTextBoundaryFinder moves forwards, so this ends after at most length + 1 steps.
std::vector<int> SegmentEnds(QStringView text, QAccessible::TextBoundaryType boundary) {
  const int length = static_cast<int>(text.size());
  std::vector<int> ends{0};
  QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
  switch (boundary) {
    case QAccessible::CharBoundary:
      type = QTextBoundaryFinder::Grapheme;
      break;
    case QAccessible::WordBoundary:
      type = QTextBoundaryFinder::Word;
      break;
    case QAccessible::SentenceBoundary:
      type = QTextBoundaryFinder::Sentence;
      break;
    default:
      // One line, one paragraph: the whole text.
      if (length > 0) {
        ends.push_back(length);
      }
      return ends;
  }
  QTextBoundaryFinder finder(type, text.data(), static_cast<qsizetype>(length));
  constexpr auto kItemEdge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
  for (qsizetype position = finder.toNextBoundary(); position > ends.back() && position <= length;
       position = finder.toNextBoundary()) {
    // Word boundaries that neither begin nor end a word lie inside a run of blanks.
    if (position == length || (finder.boundaryReasons() & kItemEdge) != 0) {
      ends.push_back(static_cast<int>(position));
    }
  }
  if (ends.back() != length) {
    ends.push_back(length);
  }
  return ends;
}

}  // namespace

TextSegment OneLineTextSegment(QStringView text, QAccessible::TextBoundaryType boundary, int offset,
                               SegmentPlace place) {
  const int length = static_cast<int>(text.size());
  if (offset < 0 || offset > length || length == 0) {
    return {};
  }
  const std::vector<int> ends = SegmentEnds(text, boundary);
  // The segment at the offset is [ends[i], ends[i + 1]); at the end of the text the last one, but for
  // characters, where the one at the offset is the empty one after the last.
  std::size_t i =
      static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin()) - 1;
  if (offset == length) {
    i = boundary == QAccessible::CharBoundary ? ends.size() - 1 : ends.size() - 2;
  }
  switch (place) {
    case SegmentPlace::At:
      return i + 1 < ends.size() ? TextSegment{ends[i], ends[i + 1]} : TextSegment{};
    case SegmentPlace::Before:
      return i > 0 ? TextSegment{ends[i - 1], ends[i]} : TextSegment{};
    case SegmentPlace::After:
      return i + 2 < ends.size() ? TextSegment{ends[i + 1], ends[i + 2]} : TextSegment{};
  }
  return {};
}

namespace {

// Qt's own interface of a control, with the segment questions of its text answered by OneLineTextSegment.
class OneLineTextAccessible : public QAccessibleInterface, public QAccessibleTextInterface {
 public:
  explicit OneLineTextAccessible(QAccessibleInterface* qts) : qts_(qts), qtsId_(QAccessible::uniqueId(qts)) {}
  ~OneLineTextAccessible() override { QAccessible::deleteAccessibleInterface(qtsId_); }
  OneLineTextAccessible(const OneLineTextAccessible&) = delete;
  OneLineTextAccessible& operator=(const OneLineTextAccessible&) = delete;

  bool isValid() const override { return qts_->isValid(); }
  QObject* object() const override { return qts_->object(); }
  QWindow* window() const override { return qts_->window(); }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    return qts_->relations(match);
  }
  QAccessibleInterface* focusChild() const override { return qts_->focusChild(); }
  QAccessibleInterface* childAt(int x, int y) const override { return qts_->childAt(x, y); }
  QAccessibleInterface* parent() const override { return qts_->parent(); }
  QAccessibleInterface* child(int index) const override { return qts_->child(index); }
  int childCount() const override { return qts_->childCount(); }
  int indexOfChild(const QAccessibleInterface* child) const override { return qts_->indexOfChild(child); }
  QString text(QAccessible::Text t) const override { return qts_->text(t); }
  void setText(QAccessible::Text t, const QString& text) override { qts_->setText(t, text); }
  QRect rect() const override { return qts_->rect(); }
  QAccessible::Role role() const override { return qts_->role(); }
  QAccessible::State state() const override { return qts_->state(); }
  QColor foregroundColor() const override { return qts_->foregroundColor(); }
  QColor backgroundColor() const override { return qts_->backgroundColor(); }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return qts_->textInterface() != nullptr ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
    }
    return qts_->interface_cast(type);
  }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    Text()->selection(selectionIndex, startOffset, endOffset);
  }
  int selectionCount() const override { return Text()->selectionCount(); }
  void addSelection(int startOffset, int endOffset) override { Text()->addSelection(startOffset, endOffset); }
  void removeSelection(int selectionIndex) override { Text()->removeSelection(selectionIndex); }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    Text()->setSelection(selectionIndex, startOffset, endOffset);
  }
  int cursorPosition() const override { return Text()->cursorPosition(); }
  void setCursorPosition(int position) override { Text()->setCursorPosition(position); }
  QString text(int startOffset, int endOffset) const override { return Text()->text(startOffset, endOffset); }
  int characterCount() const override { return Text()->characterCount(); }
  QRect characterRect(int offset) const override { return Text()->characterRect(offset); }
  int offsetAtPoint(const QPoint& point) const override { return Text()->offsetAtPoint(point); }
  void scrollToSubstring(int startIndex, int endIndex) override {
    Text()->scrollToSubstring(startIndex, endIndex);
  }
  // One run, [0, length), for every offset in the text; none outside it. Qt 6.4's one-line box reports an
  // empty run at every offset (start = end = offset), and Orca 43, which joins the runs to split a line by
  // language, then reads the text one character short ("1000" for "10000"). The box has no formats.
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    const int length = Text()->characterCount();
    if (offset < 0 || offset > length) {
      *startOffset = *endOffset = -1;
    } else {
      *startOffset = 0;
      *endOffset = length;
    }
    return QString();
  }

  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override {
    return Segment(offset, boundary, SegmentPlace::Before, startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override {
    return Segment(offset, boundary, SegmentPlace::After, startOffset, endOffset);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override {
    return Segment(offset, boundary, SegmentPlace::At, startOffset, endOffset);
  }

 private:
  QAccessibleTextInterface* Text() const { return qts_->textInterface(); }

  QString Segment(int offset, QAccessible::TextBoundaryType boundary, SegmentPlace place, int* startOffset,
                  int* endOffset) const {
    // The text as Qt gives it to screen readers (a password box's shown as its mask characters).
    const QString content = Text()->text(0, Text()->characterCount());
    // -2 is the caret, as for Qt's own text interfaces.
    const TextSegment segment =
        OneLineTextSegment(content, boundary, offset == -2 ? Text()->cursorPosition() : offset, place);
    *startOffset = segment.start;
    *endOffset = segment.end;
    return segment.start < 0 ? QString() : content.sliced(segment.start, segment.end - segment.start);
  }

  QAccessibleInterface* qts_;
  QAccessible::Id qtsId_;
};

// Set while Qt makes its own interface for a control that OneLineTextAccessible then wraps.
bool makingQtsOwn = false;

QAccessibleInterface* OneLineTextFactory(const QString& className, QObject* object) {
  static_cast<void>(className);
  if (makingQtsOwn || qobject_cast<TEdit*>(object) == nullptr) {
    return nullptr;
  }
  QAccessibleInterface* qts = nullptr;
  {
    const QScopedValueRollback<bool> making(makingQtsOwn, true);
    // Qt caches its interface under the object; the caller then caches this one in its place, and it
    // takes Qt's with it when the object goes.
    qts = QAccessible::queryAccessibleInterface(object);
  }
  return qts != nullptr ? new OneLineTextAccessible(qts) : nullptr;
}

}  // namespace

void InstallTextAccessibility() {
  // Qt forgets the factories with its application; a later application installs it again, and only once.
  QAccessible::removeFactory(&OneLineTextFactory);
  QAccessible::installFactory(&OneLineTextFactory);
}

}  // namespace vellomar
