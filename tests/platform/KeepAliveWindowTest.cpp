// The window between the progress points of a run, and what screen readers read of the edit box's text.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <thread>

#include "tests/platform/WindowFixture.h"

namespace vellomar {
namespace {

class KeepAliveWindowTest : public testing::WindowFixture {};

// A key posted to the edit box (as the accessibility bridge posts a key the screen reader handed back) and a
// click by no input (an accessibility action) wait while the window is kept alive, and take effect at the
// next message handling, in their order; a posted event that is no input is delivered at once.
TEST_F(KeepAliveWindowTest, InputAndClicksWaitForTheNextMessageHandling) {
  Show();
  form_->Edit1->setText("");
  form_->Edit1->setFocus();
  int clicks = 0;
  form_->Button1->SetOnClick([&clicks](TObject*) { ++clicks; });
  QCoreApplication::postEvent(form_->Edit1, new QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7"));
  QSignalSpy shown(form_->Label3, &TLabel::CaptionChanged);
  QMetaObject::invokeMethod(
      form_->Label3, [this] { form_->Label3->SetCaption(QStringLiteral("posted")); }, Qt::QueuedConnection);
  // Past the interval (without handling events), so that this call handles them.
  std::this_thread::sleep_for(TApplication::kKeepAliveInterval);
  application_->KeepAlive();
  form_->Button1->click();  // as an accessibility action's delayed click comes, outside KeepAlive
  EXPECT_EQ(clicks, 1) << "a click outside a run's keep-alive runs at once";
  EXPECT_EQ(form_->Edit1->text(), "") << "the key waits";
  EXPECT_EQ(shown.count(), 1) << "what is no input runs";

  // A click that comes while KeepAlive handles events waits as well.
  QMetaObject::invokeMethod(
      form_->Button1, [this] { form_->Button1->click(); }, Qt::QueuedConnection);
  std::this_thread::sleep_for(TApplication::kKeepAliveInterval);
  application_->KeepAlive();
  EXPECT_EQ(clicks, 1);

  application_->ProcessMessages();
  EXPECT_EQ(form_->Edit1->text(), "7");
  EXPECT_EQ(clicks, 2);
}

// Orca joins the attribute runs of a line to split it by language; runs that are empty (as Qt's own edit box
// gives them) made it read "1000" for "10000".
TEST_F(KeepAliveWindowTest, TheEditBoxTextIsOneAttributeRun) {
  form_->Edit1->setText("10000");
  QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(form_->Edit1);
  ASSERT_NE(edit, nullptr);
  QAccessibleTextInterface* text = edit->textInterface();
  ASSERT_NE(text, nullptr);
  for (const int offset : {0, 2, 4, 5}) {
    int start = -2;
    int end = -2;
    text->attributes(offset, &start, &end);
    EXPECT_EQ(start, 0) << "offset " << offset;
    EXPECT_EQ(end, 5) << "offset " << offset;
  }
  EXPECT_EQ(text->text(0, text->characterCount()), "10000");
  EXPECT_EQ(edit->role(), QAccessible::EditableText) << typeid(*edit).name();
}

}  // namespace
}  // namespace vellomar
