// The result box: typing, wrapping, its selection and long texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "platform/TMemo.h"
#include "platform/TerminationSignal.h"
#include "platform/X11Frame.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/Exceptions.h"
#include "tests/platform/WidgetTestSupport.h"
#include "tests/platform/WindowFixture.h"
#include "tests/support/ReferenceDigits.h"
#include "ui/window/TForm1.h"

namespace vellomar {
namespace {

using WindowTest = vellomar::testing::WindowFixture;
// Cases over a second.
using WindowTestSlow = vellomar::testing::WindowFixture;

// ---- the result box

TEST_F(WindowTest, ResultBoxTakesTypingAndWraps) {
  Show();
  form_->Memo1->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(form_->Memo1, "ab");
  QTest::keyClick(form_->Memo1, Qt::Key_Return);
  QTest::keyClicks(form_->Memo1, "c");
  EXPECT_EQ(form_->Memo1->toPlainText(), "ab\nc");

  // Typed text with blanks wraps at word boundaries; one long run of digits wraps anywhere.
  std::string sentence;
  for (int i = 0; i < 60; ++i) {
    sentence += "Wort ";
  }
  form_->Memo1->SetText(sentence);
  EXPECT_EQ(form_->Memo1->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  EXPECT_GT(form_->Memo1->document()->firstBlock().layout()->lineCount(), 1);

  const std::string& digits = vellomar::testing::ReferenceEText();
  form_->Memo1->SetText(digits);
  EXPECT_EQ(form_->Memo1->wordWrapMode(), QTextOption::WrapAnywhere);
  EXPECT_GT(form_->Memo1->document()->firstBlock().layout()->lineCount(), 100);
  EXPECT_EQ(form_->Memo1->Text(), digits) << "the box holds exactly the text it was given";

  form_->Memo1->Clear();
  EXPECT_TRUE(form_->Memo1->toPlainText().isEmpty());
  EXPECT_EQ(form_->Memo1->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// After Ctrl+A in the result box and a click elsewhere nothing stays highlighted; the focus brings the
// selection back.
TEST_F(WindowTest, ResultBoxShowsItsSelectionOnlyWithTheFocus) {
  Show();
  form_->Memo1->SetText("2,7182818284");
  const QColor highlight = form_->Memo1->palette().color(QPalette::Active, QPalette::Highlight);
  const auto highlightedPixels = [&] {
    const QImage image = form_->Memo1->viewport()->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        count += image.pixelColor(x, y) == highlight ? 1 : 0;
      }
    }
    return count;
  };
  form_->Memo1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form_->Memo1, Qt::Key_A, Qt::ControlModifier);
  ASSERT_GT(highlightedPixels(), 0);
  QTest::mouseClick(form_->Edit1, Qt::LeftButton, {}, QPoint(4, form_->Edit1->height() / 2));
  ASSERT_TRUE(form_->Edit1->hasFocus());
  EXPECT_EQ(highlightedPixels(), 0);
  EXPECT_EQ(form_->Memo1->textCursor().selectedText(), "2,7182818284") << "hidden, not lost";
  form_->Memo1->setFocus(Qt::TabFocusReason);
  EXPECT_GT(highlightedPixels(), 0);
}

// A new application palette (a desktop's theme switched while the program runs) brings new background and
// text colours; the unfocused box's selection takes them too and stays hidden.
TEST_F(WindowTest, ResultBoxHidesItsSelectionUnderANewPalette) {
  Show();
  form_->Memo1->SetText("2,7182818284");
  form_->Memo1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form_->Memo1, Qt::Key_A, Qt::ControlModifier);
  form_->Edit1->setFocus(Qt::TabFocusReason);
  const QColor oldBackground = form_->Memo1->palette().color(QPalette::Inactive, QPalette::Base);

  QPalette dark = QApplication::palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(group, QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(group, QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
  }
  QApplication::setPalette(dark);
  // Qt hands the new palette on to the widgets by posted events.
  QApplication::processEvents();
  const QPalette now = form_->Memo1->palette();
  EXPECT_EQ(now.color(QPalette::Inactive, QPalette::Base), QColor(0x20, 0x20, 0x20));
  EXPECT_EQ(now.color(QPalette::Inactive, QPalette::Highlight),
            now.color(QPalette::Inactive, QPalette::Base));
  EXPECT_EQ(now.color(QPalette::Inactive, QPalette::HighlightedText),
            now.color(QPalette::Inactive, QPalette::Text));
  const QImage image = form_->Memo1->viewport()->grab().toImage();
  int stale = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      stale += image.pixelColor(x, y) == oldBackground ? 1 : 0;
    }
  }
  EXPECT_EQ(stale, 0) << "the selection painted in the old background colour";
  EXPECT_EQ(form_->Memo1->textCursor().selectedText(), "2,7182818284");
}

// Qt repaints the caret's paragraph at every blink, which for a long result keeps a core busy; the caret of
// a long text holds still while the box has the focus, and the blink interval is the user's again when the
// focus leaves.
TEST_F(WindowTestSlow, ResultBoxWithALongTextIsIdleWithTheFocus) {
  Show();
  QStyleHints* hints = QGuiApplication::styleHints();
  const std::unique_ptr<QStyleHints, std::function<void(QStyleHints*)>> restore(
      hints, [flashTime = hints->cursorFlashTime()](QStyleHints* h) { h->setCursorFlashTime(flashTime); });
  hints->setCursorFlashTime(100);
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      paints += event->type() == QEvent::Paint ? 1 : 0;
      return QObject::eventFilter(watched, event);
    }
  } counter;
  form_->Memo1->viewport()->installEventFilter(&counter);
  const auto paintsWhileIdle = [&] {
    QTest::qWait(50);
    counter.paints = 0;
    QTest::qWait(400);
    return counter.paints;
  };

  form_->Memo1->SetText("2,71828");
  form_->Memo1->setFocus(Qt::TabFocusReason);
  EXPECT_GT(paintsWhileIdle(), 0) << "a short text's caret blinks";

  form_->Memo1->SetText(vellomar::testing::ExpectedEText(TMemo::kLongestBlinkingText));
  EXPECT_EQ(paintsWhileIdle(), 0) << "typed or set while the box has the focus";
  EXPECT_EQ(hints->cursorFlashTime(), 0);
  form_->Edit1->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(hints->cursorFlashTime(), 100) << "the edit box blinks as before";
  form_->Memo1->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(paintsWhileIdle(), 0) << "the focus comes back to a long text";

  // Typing, selecting and scrolling still repaint.
  QTest::keyClick(form_->Memo1, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(form_->Memo1, "1");
  QTest::keyClick(form_->Memo1, Qt::Key_Home, Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_GT(counter.paints, 0);
  EXPECT_FALSE(form_->Memo1->textCursor().selectedText().isEmpty());
  EXPECT_TRUE(form_->Memo1->Text().ends_with('1'));

  form_->Memo1->selectAll();
  QTest::keyClick(form_->Memo1, Qt::Key_Delete);
  EXPECT_EQ(hints->cursorFlashTime(), 100) << "emptied while it has the focus";
  EXPECT_GT(paintsWhileIdle(), 0);
}

// Whatever changes the content, typing, pasting, deleting or undoing, decides the wrapping again: anywhere
// while a blank-free run is longer than the box could ever wrap at a word boundary, else at word boundaries.
TEST_F(WindowTest, ResultBoxChoosesItsWrappingOnEveryChange) {
  Show();
  TMemo* memo = form_->Memo1;
  memo->setFocus(Qt::TabFocusReason);
  const auto wrapsAnywhere = [memo] { return memo->wordWrapMode() == QTextOption::WrapAnywhere; };
  const int limit = static_cast<int>(TMemo::kLongestWordWrappedRun);
  const auto moveTo = [memo](int position) {
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(position);
    memo->setTextCursor(cursor);
  };

  QTest::keyClicks(memo, QString(limit, QLatin1Char('7')));
  EXPECT_FALSE(wrapsAnywhere()) << "a run of exactly the limit still wraps at word boundaries";
  QTest::keyClicks(memo, "7");
  EXPECT_TRUE(wrapsAnywhere()) << "typed one past the limit";
  moveTo(limit / 2);
  QTest::keyClick(memo, Qt::Key_Space);
  EXPECT_FALSE(wrapsAnywhere()) << "a blank typed into the run splits it";
  QTest::keyClick(memo, Qt::Key_Backspace);
  EXPECT_TRUE(wrapsAnywhere()) << "deleting the blank joins the halves";
  memo->undo();
  EXPECT_FALSE(wrapsAnywhere()) << "undo brings the blank back";

  memo->selectAll();
  QTest::keyClick(memo, Qt::Key_Delete);
  EXPECT_FALSE(wrapsAnywhere());
  // Two short runs on either side of the caret, joined by a paste in between; then a paragraph break.
  QTest::keyClicks(memo, QString(600, QLatin1Char('1')) + QString(600, QLatin1Char('2')));
  moveTo(600);
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_FALSE(wrapsAnywhere());
  QTest::keyClick(memo, Qt::Key_Backspace);
  EXPECT_TRUE(wrapsAnywhere()) << "joining two paragraphs makes one long run";

  // A pasted long run in a box of words, and a cut of it.
  memo->setPlainText(QStringLiteral("ein Wort und noch eins"));
  EXPECT_FALSE(wrapsAnywhere());
  QGuiApplication::clipboard()->setText(QString(100000, QLatin1Char('3')));
  moveTo(4);
  memo->paste();
  EXPECT_TRUE(wrapsAnywhere());
  EXPECT_GT(memo->document()->firstBlock().layout()->lineCount(), 100) << "the pasted run is wrapped";
  QTextCursor pasted = memo->textCursor();
  pasted.setPosition(4);
  pasted.setPosition(4 + 100000, QTextCursor::KeepAnchor);
  memo->setTextCursor(pasted);
  memo->cut();
  EXPECT_EQ(memo->toPlainText(), "ein Wort und noch eins");
  EXPECT_FALSE(wrapsAnywhere());
}

TEST_F(WindowTest, LabelSizesItselfToANewCaptionKeepingItsLeftEdge) {
  form_->SetLabel3Caption("10000 Ziffern");
  const QFontMetrics metrics(form_->Label3->font());
  EXPECT_EQ(form_->Label3->geometry(),
            QRect(808, 24, metrics.horizontalAdvance("10000 Ziffern"), metrics.height()));
  form_->SetLabel3Caption("");
  EXPECT_EQ(form_->Label3->width(), metrics.horizontalAdvance(" "));
  EXPECT_EQ(form_->size(), QSize(917, 647)) << "the window does not grow";
}

}  // namespace
}  // namespace vellomar
