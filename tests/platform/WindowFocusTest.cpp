// The main window's focus and keys.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QTest>

#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/TButton.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "platform/TMemo.h"
#include "platform/X11Frame.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/Exceptions.h"
#include "tests/platform/WidgetTestSupport.h"
#include "tests/platform/WindowFixture.h"

namespace vellomar {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using vellomar::testing::Latin1;
using WindowTest = vellomar::testing::WindowFixture;

// ---- focus and keys

TEST_F(WindowTest, FirstFocusIsEdit1WithItsTextSelected) {
  // Qt reports no focus widget while none of its windows is active, so the wait inside Show() has
  // to come before the focus is read.
  Show();
  EXPECT_EQ(QApplication::focusWidget(), form_->Edit1);
  EXPECT_EQ(form_->Edit1->selectedText(), "10000");
  // Typed characters replace a selection. The result is "42" alone, where an unselected "10000"
  // would have kept its digits beside it.
  QTest::keyClicks(form_->Edit1, "42");
  EXPECT_EQ(form_->Edit1->text(), "42");
}

// Three presses each way end on Edit1 again, so the cycle has three stops and the labels are not
// among them.
TEST_F(WindowTest, TabCyclesEditMemoButtonBothWays) {
  Show();
  std::vector<QWidget*> forward;
  for (int i = 0; i < 3; ++i) {
    // The key goes to whichever control holds the focus at that moment, so each press continues
    // from where the last one ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forward.push_back(QApplication::focusWidget());
  }
  EXPECT_THAT(forward, ElementsAre(form_->Memo1, form_->Button1, form_->Edit1));
  EXPECT_EQ(form_->Edit1->selectedText(), "10000") << "Tab into the edit box selects its text";
  std::vector<QWidget*> backward;
  for (int i = 0; i < 3; ++i) {
    // Qt delivers Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    backward.push_back(QApplication::focusWidget());
  }
  EXPECT_THAT(backward, ElementsAre(form_->Button1, form_->Memo1, form_->Edit1));
}

TEST_F(WindowTest, MouseFocusPlacesTheCaretOtherFocusSelectsAll) {
  Show();
  // The focus has to leave Edit1 first. A click on a box that already has it would bring no focus
  // change with the mouse as its reason.
  form_->Button1->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(form_->Edit1->hasSelectedText()) << "the selection goes with the focus";
  QTest::mouseClick(form_->Edit1, Qt::LeftButton, {}, QPoint(4, form_->Edit1->height() / 2));
  EXPECT_TRUE(form_->Edit1->hasFocus());
  EXPECT_FALSE(form_->Edit1->hasSelectedText());

  // Start 1 and length 2 pick the second and third characters of "10000". This partial selection
  // can be told apart from a select-all in the checks below.
  form_->Edit1->setSelection(1, 2);
  // The focus events from here on are sent by hand, so only their reason differs and the real
  // focus stays in Edit1. sendEvent delivers before it returns, which lets the events live on the
  // stack.
  QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(form_->Edit1, &popupOut);
  EXPECT_EQ(form_->Edit1->selectedText(), "00") << "a context menu works on the selection";

  QFocusEvent windowOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(form_->Edit1, &windowOut);
  EXPECT_FALSE(form_->Edit1->hasSelectedText()) << "no selection shows in an inactive window";
  QFocusEvent windowIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(form_->Edit1, &windowIn);
  // Coming back selects the whole text and not the earlier "00": the old selection is not
  // remembered, the focus-in selects afresh.
  EXPECT_EQ(form_->Edit1->selectedText(), "10000");
}

// Key_Return is the main key and Key_Enter the one on the keypad; Qt tells them apart, so both are
// pressed. A run would show in Label2 and Memo1, which therefore must still hold their first
// contents.
TEST_F(WindowTest, EnterInTheEditBoxStartsNothing) {
  Show();
  form_->Edit1->setText("10");
  QTest::keyClick(form_->Edit1, Qt::Key_Return);
  QTest::keyClick(form_->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(form_->Label2->text(), "Zeit: ");
  EXPECT_TRUE(form_->Memo1->toPlainText().isEmpty());
}

struct ButtonKeyRow {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of the row type.
void PrintTo(const ButtonKeyRow& row, std::ostream* os) {
  *os << row.name;
}

// The window fixture is already a test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second test base.
class ButtonKeyTest : public WindowTest, public ::testing::WithParamInterface<ButtonKeyRow> {};

TEST_P(ButtonKeyTest, PressesTheFocusedButton) {
  Show();
  form_->Edit1->setText("10");
  form_->Button1->setFocus(Qt::TabFocusReason);
  // The key press returns only when the calculation is over, which is why the results can be read
  // on the next lines without waiting.
  QTest::keyClick(form_->Button1, GetParam().key, GetParam().modifiers);
  // The input counts the digits after the comma: 10 gives 7182818284 behind "2,".
  EXPECT_EQ(form_->Memo1->toPlainText(), "2,7182818284");
  EXPECT_THAT(Latin1(form_->Label2->text()), MatchesRegex("Zeit: .* s / .* s"));
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeyTest,
                         ::testing::Values(ButtonKeyRow{"Space", Qt::Key_Space, Qt::NoModifier},
                                           ButtonKeyRow{"Return", Qt::Key_Return, Qt::NoModifier},
                                           ButtonKeyRow{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ClickGivesTheButtonFocusAndArrowsMoveIt) {
  Show();
  form_->Edit1->setText("10");
  Click(form_->Button1);
  EXPECT_TRUE(form_->Button1->hasFocus());
  EXPECT_EQ(form_->Memo1->toPlainText(), "2,7182818284");

  struct Step {
    Qt::Key key;
    QWidget* from;
    QWidget* to;
  };
  // Button1 is the last stop of the Tab cycle. Right and Down go forward and wrap round to Edit1,
  // Left and Up go back to Memo1.
  for (const Step& step :
       {Step{Qt::Key_Right, form_->Button1, form_->Edit1}, Step{Qt::Key_Down, form_->Button1, form_->Edit1},
        Step{Qt::Key_Left, form_->Button1, form_->Memo1}, Step{Qt::Key_Up, form_->Button1, form_->Memo1}}) {
    // Each step sets its own starting point, because the key before it has moved the focus away.
    step.from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(step.from, step.key);
    EXPECT_EQ(QApplication::focusWidget(), step.to) << "key " << step.key;
  }
}

}  // namespace
}  // namespace vellomar
