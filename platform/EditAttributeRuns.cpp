/*
 * Makes a TEdit report its whole text to accessibility clients as a single attribute run. Once the
 * factory is installed, Qt calls it when an object first needs an accessible interface; for a
 * TEdit it obtains the interface Qt would otherwise have used and wraps it. The wrapper answers
 * the attribute query itself and passes the other calls on to the wrapped interface. A flag shared
 * by the nested queries keeps the factory from wrapping its own result.
 */
#include "platform/EditAttributeRuns.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QList>
#include <QObject>
#include <QPair>
#include <QScopedValueRollback>
#include <QString>

#include "platform/TEdit.h"

namespace vellomar {

namespace {

// The interface the box had, with the attribute runs of its text fixed.
class WholeRunAccessible : public QAccessibleInterface, public QAccessibleTextInterface {
 public:
  explicit WholeRunAccessible(QAccessibleInterface* inner)
      : inner_(inner), innerId_(QAccessible::uniqueId(inner)) {}
  // The inner interface is registered in Qt's cache, so it is released through its id; a plain
  // delete would leave the cache with a dangling entry.
  ~WholeRunAccessible() override { QAccessible::deleteAccessibleInterface(innerId_); }
  WholeRunAccessible(const WholeRunAccessible&) = delete;
  WholeRunAccessible& operator=(const WholeRunAccessible&) = delete;

  bool isValid() const override { return inner_->isValid(); }
  QObject* object() const override { return inner_->object(); }
  QWindow* window() const override { return inner_->window(); }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    return inner_->relations(match);
  }
  QAccessibleInterface* focusChild() const override { return inner_->focusChild(); }
  QAccessibleInterface* childAt(int x, int y) const override { return inner_->childAt(x, y); }
  QAccessibleInterface* parent() const override { return inner_->parent(); }
  QAccessibleInterface* child(int index) const override { return inner_->child(index); }
  int childCount() const override { return inner_->childCount(); }
  int indexOfChild(const QAccessibleInterface* child) const override { return inner_->indexOfChild(child); }
  QString text(QAccessible::Text t) const override { return inner_->text(t); }
  void setText(QAccessible::Text t, const QString& text) override { inner_->setText(t, text); }
  QRect rect() const override { return inner_->rect(); }
  QAccessible::Role role() const override { return inner_->role(); }
  QAccessible::State state() const override { return inner_->state(); }
  QColor foregroundColor() const override { return inner_->foregroundColor(); }
  QColor backgroundColor() const override { return inner_->backgroundColor(); }
  // Text requests must get this object, or clients would reach the inner interface's attributes
  // directly. The cast matters because the result travels as void*: the text base lies at another
  // address than the start of this object. Other types, such as editable text or actions, go to
  // the inner interface unchanged.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return Text() != nullptr ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
    }
    return inner_->interface_cast(type);
  }

  // The text calls from here on use Text() without a check, because interface_cast offers this
  // interface only when the inner one has a text interface.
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
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override {
    return Text()->textBeforeOffset(offset, boundary, startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override {
    return Text()->textAfterOffset(offset, boundary, startOffset, endOffset);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override {
    return Text()->textAtOffset(offset, boundary, startOffset, endOffset);
  }

  // One run, [0, length), for every offset in the text; none outside it.
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    // The end position counts as inside, since a cursor can stand behind the last character. With
    // 5 characters, offsets 0 to 5 give the run 0 to 5, while -1 and 6 give -1 for both ends; an
    // empty text gives 0 and 0 at offset 0.
    const int length = Text()->characterCount();
    if (offset < 0 || offset > length) {
      *startOffset = *endOffset = -1;
    } else {
      *startOffset = 0;
      *endOffset = length;
    }
    // An empty string means that the run has no attributes to report; the offsets carry the
    // answer.
    return QString();
  }

 private:
  // Asked for anew on each call, so no second pointer has to be kept in step with inner_.
  QAccessibleTextInterface* Text() const { return inner_->textInterface(); }

  QAccessibleInterface* inner_;
  // Taken at construction, which also registers the inner interface if Qt has not done so yet; the
  // destructor needs it.
  QAccessible::Id innerId_;
};

// Set while the interface that WholeRunAccessible wraps is made.
bool makingInner = false;

// Returning nullptr makes Qt go on to its other factories. The class name is not needed, as the
// cast also accepts classes derived from TEdit.
QAccessibleInterface* WholeRunFactory(const QString& className, QObject* object) {
  static_cast<void>(className);
  if (makingInner || qobject_cast<TEdit*>(object) == nullptr) {
    return nullptr;
  }
  QAccessibleInterface* inner = nullptr;
  {
    // The query below comes back into this factory for the same object; with the flag set that
    // call declines, which ends the recursion and lets Qt build its usual interface. The rollback
    // restores the flag when the block ends.
    const QScopedValueRollback<bool> making(makingInner, true);
    // Qt caches the inner interface under the object; the caller then caches this one in its place, and it
    // takes the inner one with it when the object goes.
    inner = QAccessible::queryAccessibleInterface(object);
  }
  return inner != nullptr ? new WholeRunAccessible(inner) : nullptr;
}

}  // namespace

void InstallEditAttributeRuns() {
  // Qt forgets the factories with its application; a later application installs it again, and only once.
  QAccessible::removeFactory(&WholeRunFactory);
  // Qt asks the factory installed last first, so this one gets its turn before those already
  // installed.
  QAccessible::installFactory(&WholeRunFactory);
}

}  // namespace vellomar
