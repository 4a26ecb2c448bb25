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
  EXPECT_GT(form_->Memo1->DisplayLineCount(), 1);

  const std::string& digits = vellomar::testing::ReferenceEText();
  form_->Memo1->SetText(digits);
  EXPECT_GT(form_->Memo1->DisplayLineCount(), 100);
  EXPECT_EQ(form_->Memo1->Text(), digits) << "the box holds exactly the text it was given";

  form_->Memo1->Clear();
  EXPECT_TRUE(form_->Memo1->toPlainText().isEmpty());
  EXPECT_EQ(form_->Memo1->DisplayLineCount(), 1);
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
  EXPECT_EQ(form_->Memo1->SelectedText(), "2,7182818284") << "hidden, not lost";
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
  EXPECT_EQ(form_->Memo1->SelectedText(), "2,7182818284");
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
