// The result box in the real window: editing, moving, the clipboard, dropping, the mouse, the caret and
// screen readers.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/LineWrap.h"
#include "platform/TMemo.h"
#include "tests/platform/WindowFixture.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

// "2," and a million digits: the reference digits over and over.
std::string MillionDigitText() {
  const std::string& reference = testing::ReferenceEText();
  std::string text = "2,";
  while (text.size() < 1000002) {
    // Skips the leading "2," of the reference on each round, and the minimum cuts the last round
    // short so that the size ends at exactly 1000002. The reference must hold more than those two
    // characters, or the loop would not end.
    text.append(reference, 2, std::min<std::size_t>(reference.size() - 2, 1000002 - text.size()));
  }
  return text;
}

class ResultBoxTest : public testing::WindowFixture {
 protected:
  void SetUp() override {
    // The base class goes first, since form_ is used right after it. The window is shown before
    // the box asks for the focus, as a hidden window cannot have it.
    WindowFixture::SetUp();
    Show();
    memo_ = form_->Memo1;
    memo_->setFocus(Qt::TabFocusReason);
  }
  TMemo* memo_ = nullptr;
};

// Typing, deleting, Enter, selecting by keys, undo and redo, each step checked against the text and caret.
TEST_F(ResultBoxTest, EditsByKeys) {
  struct Step {
    const char* what;
    std::function<void(TMemo*)> act;
    QString text;
    // An offset into the plain text in which a line break counts as one: 7 is the end of
    // "2\n,7182".
    qsizetype caret;
  };
  // Only the pointer is captured, which is enough because the steps pass string literals.
  const auto keys = [](const char* typed) { return [typed](TMemo* m) { QTest::keyClicks(m, typed); }; };
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    return [k, mods](TMemo* m) { QTest::keyClick(m, k, mods); };
  };
  // Each step starts from the text and caret the one before it left, so adding or removing one
  // changes what the later ones expect. Typing over a selection is a single undo step: the first
  // undo turns "2\nx" back into "2\n,7182" with the caret at 7, and the second takes back Enter
  // and leaves it at 1.
  const std::vector<Step> steps{
      {"typed", keys("2,71828"), "2,71828", 7},
      {"Backspace", key(Qt::Key_Backspace), "2,7182", 6},
      {"Home", key(Qt::Key_Home), "2,7182", 0},
      {"Delete", key(Qt::Key_Delete), ",7182", 0},
      {"typed at the start", keys("2"), "2,7182", 1},
      {"Enter", key(Qt::Key_Return), "2\n,7182", 2},
      {"Shift+End selects", key(Qt::Key_End, Qt::ShiftModifier), "2\n,7182", 7},
      {"typing replaces the selection", keys("x"), "2\nx", 3},
      {"undo", key(Qt::Key_Z, Qt::ControlModifier), "2\n,7182", 7},
      {"undo", key(Qt::Key_Z, Qt::ControlModifier), "2,7182", 1},
      {"redo", key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), "2\n,7182", 2},
      {"Up", key(Qt::Key_Up), "2\n,7182", 0},
      {"Ctrl+End", key(Qt::Key_End, Qt::ControlModifier), "2\n,7182", 7},
      {"Ctrl+Backspace", key(Qt::Key_Backspace, Qt::ControlModifier), "2\n,", 3},
      {"Tab moves the focus on", key(Qt::Key_Tab), "2\n,", 3},
  };
  for (const Step& step : steps) {
    step.act(memo_);
    EXPECT_EQ(memo_->toPlainText(), step.text) << step.what;
    EXPECT_EQ(memo_->CursorPosition(), step.caret) << step.what;
  }
  // The Tab of the last step was not typed into the text but handed the focus on.
  EXPECT_EQ(QApplication::focusWidget(), form_->Button1);
}

// After every edit the box wraps again only from just before the change; its lines are always those of
// wrapping its whole text afresh. Random edits of words, blanks, digit runs and line breaks, seeded.
TEST_F(ResultBoxTest, WrapsAfterEachEditAsTheWholeTextWrapsAfresh) {
  // Differs on every run. A failure prints it, and putting that number here repeats the same
  // edits.
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  memo_->SetText(testing::ExpectedEText(3000) + " Wort Wort\nab " + testing::ExpectedEText(2000));
  const QStringList pieces{QStringLiteral("7"),     QStringLiteral(" "), QStringLiteral("\n"),
                           QStringLiteral("Wort "), QString(150, u'3'),  QString(),
                           QStringLiteral("  ")};
  CharAdvances advances(memo_->font());
  QFont layoutFont = memo_->font();
  // Kerning makes a character's width depend on its neighbour, so the expected lines are measured
  // with it off.
  layoutFont.setKerning(false);
  CharAdvances fresh(layoutFont);
  // Read once, so the comparison holds only while the viewport keeps its width through all the
  // edits.
  const qreal width = memo_->viewport()->width() - 2 * TMemo::kMargin;
  for (int step = 0; step < 300; ++step) {
    const qsizetype size = memo_->toPlainText().size();
    const qsizetype from = std::uniform_int_distribution<qsizetype>(0, size)(random);
    // Replaces 0 to 180 characters, cut off at the end of the text: with size 5000, from 4950 and
    // 3 * 40, to is 5000 and not 5070. A factor of 0 makes the step a pure insertion, and the
    // empty piece makes it a pure deletion.
    const qsizetype to = std::min(size, from + std::uniform_int_distribution<qsizetype>(0, 3)(random) *
                                                   std::uniform_int_distribution<qsizetype>(0, 60)(random));
    const QString& piece =
        pieces[std::uniform_int_distribution<int>(0, static_cast<int>(pieces.size()) - 1)(random)];
    memo_->Replace(from, to, piece);
    const std::vector<qsizetype> expected = WrapLines(memo_->toPlainText(), width, fresh);
    std::vector<qsizetype> actual;
    for (qsizetype line = 0; line < memo_->DisplayLineCount(); ++line) {
      actual.push_back(memo_->LineStart(line));
    }
    // Stops at the first difference, because later steps build on this one.
    ASSERT_EQ(actual, expected) << "step " << step << ": [" << from << ", " << to << ") := \""
                                << piece.toStdString() << "\"";
  }
}

// Up and Down keep the caret's column through the display lines of one long line, End stays on its line,
// and the scroll bar follows the caret to the end.
TEST_F(ResultBoxTest, MovesThroughTheDisplayLinesOfALongResult) {
  memo_->SetText(testing::ExpectedEText(100000));
  ASSERT_GT(memo_->DisplayLineCount(), 500);
  const qsizetype width = memo_->LineEnd(0);
  QTest::keyClick(memo_, Qt::Key_Right);
  QTest::keyClick(memo_, Qt::Key_Down);
  QTest::keyClick(memo_, Qt::Key_Down);
  EXPECT_EQ(memo_->LineOf(memo_->CursorPosition()), 2);
  // Accepts columns 0 to 2 around the column 1 that the Right key set.
  EXPECT_NEAR(static_cast<double>(memo_->CursorPosition() - memo_->LineStart(2)), 1, 1);
  QTest::keyClick(memo_, Qt::Key_End);
  EXPECT_EQ(memo_->CursorPosition(), memo_->LineStart(3)) << "after the last digit of the line, " << width;
  QTest::keyClick(memo_, Qt::Key_End, Qt::ControlModifier);
  // The 100000 digits and the "2," before them.
  EXPECT_EQ(memo_->CursorPosition(), 100002);
  EXPECT_EQ(memo_->verticalScrollBar()->value(), memo_->verticalScrollBar()->maximum());
  EXPECT_GT(memo_->verticalScrollBar()->maximum(), 500);
  QTest::keyClick(memo_, Qt::Key_PageUp);
  EXPECT_LT(memo_->verticalScrollBar()->value(), memo_->verticalScrollBar()->maximum());
}

// Select-all, copy, cut and paste carry a large text whole, through the clipboard and the primary selection.
TEST_F(ResultBoxTest, CopiesCutsAndPastesALargeTextWhole) {
  const QString digits = QString::fromLatin1(testing::ReferenceEText());
  memo_->SetText(testing::ReferenceEText());
  QTest::keyClick(memo_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), digits);
  // Not every platform has a primary selection; X11 does.
  if (QGuiApplication::clipboard()->supportsSelection()) {
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), digits);
  }
  QTest::keyClick(memo_, Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(memo_->toPlainText().isEmpty());
  QTest::keyClicks(memo_, "ab");
  // Puts the caret between the two letters, so the paste has to land at the caret and not at an
  // end of the text.
  QTest::keyClick(memo_, Qt::Key_Left);
  QTest::keyClick(memo_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(memo_->toPlainText(), u'a' + digits + u'b');
  EXPECT_EQ(memo_->CursorPosition(), digits.size() + 1);
  // Both "\r\n" and a lone "\r" must become one "\n". The caret still stands before the "b", so
  // that letter ends up behind the pasted "z".
  QGuiApplication::clipboard()->setText(QStringLiteral("x\r\ny\rz"));
  memo_->paste();
  EXPECT_TRUE(memo_->toPlainText().endsWith(QStringLiteral("x\ny\nzb")))
      << "line breaks from elsewhere as \\n";
}

// Text dragged from another program and dropped goes where it falls, with its line breaks as \n.
TEST_F(ResultBoxTest, TakesDroppedText) {
  memo_->SetText("2,71828");
  // The events hold only a pointer to this, so it must outlive both of them.
  QMimeData dragged;
  dragged.setText(QStringLiteral("ab\r\ncd"));
  // Just inside the left edge of the "7", so the nearest caret position is 2 and the text goes in
  // between the comma and that digit.
  const QPoint at = memo_->CharacterRect(2).topLeft() + QPoint(1, 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, {});
  QApplication::sendEvent(memo_->viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, {});
  QApplication::sendEvent(memo_->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(memo_->toPlainText(), "2,ab\ncd71828");
  // Carries no text at all, so the box has to refuse it on entering.
  QMimeData image;
  image.setImageData(QImage(4, 4, QImage::Format_RGB32));
  QDragEnterEvent other(at, Qt::CopyAction, &image, Qt::LeftButton, {});
  QApplication::sendEvent(memo_->viewport(), &other);
  EXPECT_FALSE(other.isAccepted()) << "only text";
}

// The mouse places the caret, drags a selection and selects a word by a double click.
TEST_F(ResultBoxTest, SelectsByTheMouse) {
  memo_->SetText("Die Zahl e ist 2,71828");
  QWidget* view = memo_->viewport();
  const auto at = [this](qsizetype position) { return memo_->CharacterRect(position).center(); };
  // Moves from the middle of the "Z" back to just inside its left edge, where the nearer caret
  // position is 4 and not 5.
  QTest::mouseClick(view, Qt::LeftButton, {}, at(4) - QPoint(memo_->CharacterRect(4).width() / 2 - 1, 0));
  EXPECT_EQ(memo_->CursorPosition(), 4);
  QTest::mousePress(view, Qt::LeftButton, {}, memo_->CharacterRect(4).topLeft() + QPoint(1, 2));
  // Offset 8 is the blank after "Zahl", so the drag covers offsets 4 to 7.
  QTest::mouseMove(view, memo_->CharacterRect(8).topLeft() + QPoint(1, 2));
  QTest::mouseRelease(view, Qt::LeftButton, {}, memo_->CharacterRect(8).topLeft() + QPoint(1, 2));
  EXPECT_EQ(memo_->SelectedText(), "Zahl");
  QTest::mouseDClick(view, Qt::LeftButton, {}, at(17));
  EXPECT_EQ(memo_->SelectedText(), "71828") << "the digits after the comma are one word";
}

// The caret's blink repaints the caret alone, however long the text: idle with the focus costs a few pixels.
TEST_F(ResultBoxTest, BlinksByRepaintingTheCaretAlone) {
  QStyleHints* hints = QGuiApplication::styleHints();
  // Used as a scope guard: the deleter frees nothing, it puts back the flash time captured here
  // before the change below. It runs on a failed ASSERT as well, so later tests keep the usual
  // blink.
  const std::unique_ptr<QStyleHints, std::function<void(QStyleHints*)>> restore(
      hints, [flashTime = hints->cursorFlashTime()](QStyleHints* h) { h->setCursorFlashTime(flashTime); });
  // The flash time covers one showing and one hiding, so the caret changes about every 50 ms. The
  // 400 ms of watching leave ample room for the two paints asked for.
  hints->setCursorFlashTime(100);
  memo_->SetText(MillionDigitText());
  memo_->setFocus(Qt::TabFocusReason);
  struct PaintAreas : QObject {
    std::vector<QRect> rects;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        rects.push_back(static_cast<QPaintEvent*>(event)->rect());
      }
      // Passes the event on, so the box still paints while it is watched.
      return QObject::eventFilter(watched, event);
    }
  } paints;
  // Lets the painting of the new text finish first; its large areas would break the limit below.
  QTest::qWait(50);
  memo_->viewport()->installEventFilter(&paints);
  QTest::qWait(400);
  ASSERT_GE(paints.rects.size(), 2U) << "the caret blinks";
  for (const QRect& rect : paints.rects) {
    // The limit is on the area: a caret of 2x15 has 30 pixels and passes, while a text line of
    // 800x15 has 12000 and fails.
    EXPECT_LE(rect.width() * rect.height(), 10 * 30)
        << "a blink painted " << rect.width() << "x" << rect.height();
  }
}

// Screen readers read the box through its text interface: its lines as shown, words and characters, the
// caret and the selection; every query returns, at every offset.
TEST_F(ResultBoxTest, ScreenReadersReadItsTextByLines) {
  memo_->SetText(MillionDigitText());
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(memo_);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::EditableText);
  EXPECT_TRUE(box->state().multiLine);
  EXPECT_TRUE(box->state().editable);
  EXPECT_EQ(box->text(QAccessible::Name), "Ergebnis");
  QAccessibleTextInterface* text = box->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 1000002);
  int start = 0;
  int end = 0;
  const QString line = text->textAtOffset(500000, QAccessible::LineBoundary, &start, &end);
  EXPECT_EQ(start, memo_->LineStart(memo_->LineOf(500000)));
  // A line runs up to the start of the next one, with no gap between them.
  EXPECT_EQ(end, memo_->LineStart(memo_->LineOf(500000) + 1));
  EXPECT_EQ(line, memo_->toPlainText().mid(start, end - start));
  EXPECT_EQ(text->textAtOffset(1, QAccessible::CharBoundary, &start, &end), ",");
  // The first argument is the index of the selection; offsets 2 to 7, the end not included, are
  // the digits after the comma.
  text->setSelection(0, 2, 7);
  EXPECT_EQ(memo_->SelectedText(), "71828");
  box->editableTextInterface()->insertText(0, QStringLiteral("e="));
  EXPECT_TRUE(memo_->toPlainText().startsWith(QStringLiteral("e=2,71828")));

  // A short text of 14 characters with words, a comma, a full stop and a line break, so that every
  // kind of boundary can be asked for at every offset.
  memo_->setPlainText(QStringLiteral("ab cd\n2,71 ef."));
  const int count = text->characterCount();
  for (const auto type :
       {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
        QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
    // Includes count itself, the caret's place behind the last character: 15 offsets, 6 boundary
    // types and 3 queries make 270 calls.
    for (int offset = 0; offset <= count; ++offset) {
      for (const auto query :
           {&QAccessibleTextInterface::textAtOffset, &QAccessibleTextInterface::textBeforeOffset,
            &QAccessibleTextInterface::textAfterOffset}) {
        const QString piece = (text->*query)(offset, type, &start, &end);
        // Rules out -1 as an answer: a query that finds nothing must still give a valid, empty
        // range that agrees with the returned text.
        ASSERT_LE(0, start) << "type " << type << " offset " << offset;
        ASSERT_LE(start, end) << "type " << type << " offset " << offset;
        ASSERT_LE(end, count) << "type " << type << " offset " << offset;
        EXPECT_EQ(piece, memo_->toPlainText().mid(start, end - start));
      }
    }
  }
  // Offset 3 is the "c"; the word stops before the line break that follows it.
  EXPECT_EQ(text->textAtOffset(3, QAccessible::WordBoundary, &start, &end), "cd");
  EXPECT_EQ(text->textAtOffset(count, QAccessible::WordBoundary, &start, &end), "") << "offset at the end";
}

}  // namespace
}  // namespace vellomar
