// The error display of runs started from the window: the box, its text, and the loop that carries on.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QTest>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/TButton.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "platform/TLabel.h"
#include "platform/TMemo.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/Exceptions.h"
#include "tests/platform/WidgetTestSupport.h"
#include "tests/platform/WindowFixture.h"
#include "ui/window/TForm1.h"

namespace vellomar {
namespace {

using vellomar::testing::SeenBoxes;
using namespace Qt::Literals::StringLiterals;
using vellomar::testing::Latin1;
using WindowTest = vellomar::testing::WindowFixture;
// Cases over a second.
using WindowTestSlow = vellomar::testing::WindowFixture;

struct ErrorRow {
  const char* name;
  const char* edit;
  const char* boxText;
  bool controlsEmptied;
};

void PrintTo(const ErrorRow& row, std::ostream* os) {
  *os << row.name << ": edit \"" << row.edit << "\", box \"" << row.boxText << "\"";
}

class ErrorBoxTest : public WindowTest, public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(ErrorBoxTest, ShowsTheMessageAndTheLoopCarriesOn) {
  const ErrorRow& row = GetParam();
  Show();
  form_->Edit1->setText("10");
  Click(form_->Button1);
  const QString timeText = form_->Label2->text();
  form_->Edit1->setText(QString::fromLatin1(row.edit));
  Click(form_->Button1);

  ASSERT_EQ(SeenBoxes().size(), 1u);
  const testing::SeenBox& box = SeenBoxes().front();
  EXPECT_EQ(box.title, "Vellomar");
  EXPECT_EQ(box.text, row.boxText);
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttonCount, 1);
  EXPECT_TRUE(box.applicationModal);
  EXPECT_EQ(form_->Label2->text(), timeText);
  EXPECT_EQ(form_->Memo1->toPlainText().isEmpty(), row.controlsEmptied);
  EXPECT_EQ(form_->Edit1->text(), row.edit);
  EXPECT_FALSE(Application->Terminated());

  form_->Edit1->setText("10");
  Click(form_->Button1);
  EXPECT_EQ(form_->Memo1->toPlainText(), "2,7182818284") << "the window works on after the box";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorBoxTest,
    ::testing::Values(ErrorRow{"BadCount", "1e4", "'1e4' is not a valid integer value.", false},
                      ErrorRow{"EmptyCount", "", "'' is not a valid integer value.", false},
                      ErrorRow{"OutOfMemory", "2147483647", "Out of memory.", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A long count without blanks wraps anywhere, in a box no larger than the screen.
TEST_F(WindowTestSlow, LongInvalidCountWrapsWithinTheScreen) {
  Show();
  const QString count(3001, QLatin1Char('x'));
  form_->Edit1->setText(count);
  Click(form_->Button1);
  ASSERT_EQ(SeenBoxes().size(), 1u);
  const testing::SeenBox& box = SeenBoxes().front();
  EXPECT_TRUE(box.textFits) << "box " << box.size.width() << "x" << box.size.height();
  EXPECT_LE(box.size.width(), testing::kScreenWidth);
  EXPECT_LE(box.size.height(), testing::kScreenHeight);
  QString shown = box.text;
  shown.remove(QChar(0x200B));
  EXPECT_TRUE(shown.startsWith(u"'xxxxxxxxxx"_s)) << Latin1(shown.left(40));
  EXPECT_TRUE(shown.endsWith(u"xxxxxxxxxx' is not a valid integer value."_s)) << Latin1(shown.right(60));

  // A text too long for the screen even when wrapped: the box still ends at the screen's edges.
  SeenBoxes().clear();
  Application->HandleException(std::runtime_error(std::string(30000, 'x')));
  ASSERT_EQ(SeenBoxes().size(), 1u);
  EXPECT_LE(SeenBoxes().front().size.width(), testing::kScreenWidth);
  EXPECT_LE(SeenBoxes().front().size.height(), testing::kScreenHeight);

  // A short message is left as it is.
  SeenBoxes().clear();
  form_->Edit1->setText(u"zwei Wörter"_s);
  Click(form_->Button1);
  ASSERT_EQ(SeenBoxes().size(), 1u);
  EXPECT_EQ(SeenBoxes().front().text, u"'zwei Wörter' is not a valid integer value."_s);
  EXPECT_TRUE(SeenBoxes().front().textFits);
}

// A pasted megabyte: the box keeps what fits, and the error box names the count text by its ends and its
// length, while the exception carries the whole text.
TEST_F(WindowTest, HugePastedCountIsCutToTheLimitAndShownShortened) {
  Show();
  QGuiApplication::clipboard()->setText(QString(1000000, QLatin1Char('7')));
  form_->Edit1->selectAll();
  form_->Edit1->paste();
  EXPECT_EQ(form_->Edit1->text(), QString(TEdit::kLongestText, QLatin1Char('7')));
  QTest::keyClicks(form_->Edit1, "8");
  EXPECT_EQ(form_->Edit1->text().size(), TEdit::kLongestText) << "typing stops at the limit";

  std::string message;
  form_->Button1->SetOnClick([&](TObject*) {
    try {
      form_->Button1Click(form_->Button1);
    } catch (const EConvertError& error) {
      message = error.Message();
      throw;
    }
  });
  Click(form_->Button1);
  EXPECT_EQ(message, "'" + std::string(TEdit::kLongestText, '7') + "' is not a valid integer value");
  ASSERT_EQ(SeenBoxes().size(), 1u);
  // Less the zero-width spaces at which the box may wrap the run of digits.
  QString shown = SeenBoxes().front().text;
  shown.remove(QChar(0x200B));
  EXPECT_EQ(shown,
            FromAnsi("'" + std::string(kShownQuoteEnds, '7') + "..." + std::string(kShownQuoteEnds, '7') +
                     "' (32767 characters) is not a valid integer value."));
}

// The dispatch boundary catches whatever leaves a click handler, our own exceptions or not.
TEST_F(WindowTest, DispatchBoundaryShowsEveryKindOfFailure) {
  Show();
  struct Case {
    std::function<void()> raise;
    const char* boxText;
  };
  const std::vector<Case> cases{
      {[] { throw EZeroDivide(); }, "Floating point division by zero."},
      {[] { throw std::bad_alloc(); }, "Out of memory."},
      {[] { throw std::runtime_error("broken!"); }, "broken!"},
      {[] { throw 42; }, "Unknown exception."},
  };
  for (const Case& c : cases) {
    SeenBoxes().clear();
    TObject* sender = nullptr;
    form_->Button1->SetOnClick([&](TObject* s) {
      sender = s;
      c.raise();
    });
    Click(form_->Button1);
    EXPECT_EQ(sender, form_->Button1);
    ASSERT_EQ(SeenBoxes().size(), 1u) << c.boxText;
    EXPECT_EQ(SeenBoxes().front().text, c.boxText);
    EXPECT_EQ(SeenBoxes().front().title, "Vellomar");
  }
}

TEST_F(WindowTest, ErrorDisplayReleasesTheMouseCapture) {
  Show();
  form_->Memo1->grabMouse();
  ASSERT_EQ(QWidget::mouseGrabber(), form_->Memo1);
  Application->HandleException(EOutOfMemory());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  ASSERT_EQ(SeenBoxes().size(), 1u);
  EXPECT_EQ(SeenBoxes().front().text, "Out of memory.");
}

}  // namespace
}  // namespace vellomar
