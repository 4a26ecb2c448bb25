// Calculations started from the window: nested runs, an error inside one, and closing during a run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QSignalSpy>

#include <functional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/TButton.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "platform/TLabel.h"
#include "platform/TMemo.h"
#include "tests/platform/WidgetTestSupport.h"
#include "tests/platform/WindowFixture.h"
#include "tests/support/ReferenceDigits.h"
#include "ui/window/TForm1.h"

namespace vellomar {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using vellomar::testing::SeenBoxes;
using namespace Qt::Literals::StringLiterals;
using vellomar::testing::Latin1;
using WindowTest = vellomar::testing::WindowFixture;

TEST_F(WindowTest, ClickRunsACalculation) {
  Show();
  ASSERT_EQ(form_->Edit1->text(), "10000");
  // The spy records only what is emitted after it is made, so it has to be in place before the
  // click.
  QSignalSpy progress(form_->Label3, &TLabel::CaptionChanged);
  // The whole calculation runs inside this click, so all results are ready when it returns.
  Click(form_->Button1);
  EXPECT_EQ(form_->Memo1->Text(), vellomar::testing::ExpectedEText(10000));
  EXPECT_EQ(form_->Label3->text(), "10000 Ziffern");
  std::vector<std::string> captions;
  for (const QList<QVariant>& call : progress) {
    captions.push_back(Latin1(call.at(0).toString()));
  }
  // A run first empties the label and then reports at each 2000 digits, which makes five reports
  // for 10000.
  EXPECT_THAT(captions, ElementsAre("", "2000 Ziffern", "4000 Ziffern", "6000 Ziffern", "8000 Ziffern",
                                    "10000 Ziffern"));
  EXPECT_THAT(Latin1(form_->Label2->text()),
              MatchesRegex("Zeit: [0-9]+([.,][0-9]+)?(E-?[0-9]+)? s / [0-9]+([.,][0-9]+)?(E-?[0-9]+)? s"));
}

// Runs func once, when Label3 first shows caption.
class AtProgress : public QObject {
 public:
  AtProgress(TLabel* label, QString caption, std::function<void()> func)
      : caption_(std::move(caption)), func_(std::move(func)) {
    // Passing this object as the context ends the connection when it is destroyed, so func_ cannot
    // run after the locals it refers to are gone.
    connect(label, &TLabel::CaptionChanged, this, [this](const QString& text) {
      if (!done_ && text == caption_) {
        // Set before the call, so a func_ that itself brings the caption up again does not start a
        // second time. It also keeps a nested run that passes the same caption from triggering it.
        done_ = true;
        func_();
      }
    });
  }

 private:
  QString caption_;
  std::function<void()> func_;
  bool done_ = false;
};

// The click is posted and not sent: it waits in the queue until the running calculation lets Qt
// handle events. The queue owns the events and deletes them, which is why they are made with new.
void PostClick(QWidget* widget) {
  const QPointF at = widget->rect().center();
  const QPointF global = widget->mapToGlobal(at);
  QCoreApplication::postEvent(
      widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {}));
  // The last button argument is the state after the event, so the release names the left button as
  // its cause but none as still held.
  QCoreApplication::postEvent(
      widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {}));
}

TEST_F(WindowTest, ClickAtAProgressPointRunsACompleteNestedRun) {
  Show();
  form_->Edit1->setText("10000");
  std::vector<std::string> memoAtTimeText;
  // Label2 gets its time text when a run ends, so each change takes a copy of what Memo1 holds at
  // the end of that run.
  QObject::connect(form_->Label2, &TLabel::CaptionChanged,
                   [&] { memoAtTimeText.push_back(form_->Memo1->Text()); });
  QSignalSpy progress(form_->Label3, &TLabel::CaptionChanged);
  AtProgress nested(form_->Label3, QStringLiteral("2000 Ziffern"), [&] {
    // The outer run has already read its 10000, so the new number applies only to the nested one.
    form_->Edit1->setText("3000");
    PostClick(form_->Button1);
  });
  Click(form_->Button1);

  ASSERT_EQ(memoAtTimeText.size(), 2u) << "two runs ended";
  EXPECT_EQ(memoAtTimeText[0], vellomar::testing::ExpectedEText(3000)) << "the nested run ended first";
  EXPECT_EQ(memoAtTimeText[1], vellomar::testing::ExpectedEText(10000));
  EXPECT_EQ(form_->Memo1->Text(), vellomar::testing::ExpectedEText(10000));
  std::vector<std::string> captions;
  for (const QList<QVariant>& call : progress) {
    captions.push_back(Latin1(call.at(0).toString()));
  }
  // The second "" and "2000 Ziffern" belong to the nested run. With 3000 digits it passes only one
  // multiple of 2000, and the outer run then goes on at 4000.
  EXPECT_THAT(captions, ElementsAre("", "2000 Ziffern", "", "2000 Ziffern", "4000 Ziffern", "6000 Ziffern",
                                    "8000 Ziffern", "10000 Ziffern"));
}

TEST_F(WindowTest, CloseDuringARunLetsItFinishThenTheLoopEnds) {
  Show();
  AtProgress closer(form_->Label3, QStringLiteral("2000 Ziffern"), [&] {
    // What the window manager's close request becomes inside Qt.
    QCoreApplication::postEvent(form_->windowHandle(), new QCloseEvent);
  });
  Click(form_->Button1);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(form_->isVisible()) << "the window stays until shut-down";
  // The close request only sets the flag; the run goes on to its full 10000 digits.
  EXPECT_EQ(form_->Memo1->Text(), vellomar::testing::ExpectedEText(10000));
  EXPECT_THAT(Latin1(form_->Label2->text()), MatchesRegex("Zeit: .* s / .* s"));
  Application->RunMessageLoop();  // returns at once: it sees the flag
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(WindowTest, CloseWhileIdleEndsTheLoopAndKeepsTheWindow) {
  Show();
  EXPECT_FALSE(Application->Terminated());
  // The request is queued before the loop starts, because the loop blocks this thread and nothing
  // after it could end it.
  QCoreApplication::postEvent(form_->windowHandle(), new QCloseEvent);
  Application->RunMessageLoop();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(WindowTest, ErrorInANestedRunIsShownInsideTheOuterRun) {
  Show();
  // The callback fires only during the click below, after the box has been set to 4000. The outer
  // run therefore starts with a valid number and meets "zwei" only through the nested click.
  AtProgress nested(form_->Label3, QStringLiteral("2000 Ziffern"), [&] {
    form_->Edit1->setText("zwei");
    PostClick(form_->Button1);
  });
  form_->Edit1->setText("4000");
  Click(form_->Button1);
  ASSERT_EQ(SeenBoxes().size(), 1u);
  EXPECT_EQ(SeenBoxes().front().text, "'zwei' is not a valid integer value.");
  // The error ends the nested run alone. The outer one continues from 2000 and delivers all its
  // 4000 digits.
  EXPECT_EQ(form_->Memo1->Text(), vellomar::testing::ExpectedEText(4000));
}

}  // namespace
}  // namespace vellomar
