// The main window as screen readers are told of it: the controls' accessible names, the buddy of the
// edit box, the progress and the time text.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/QtTranslations.h"
#include "platform/TButton.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "platform/TLabel.h"
#include "platform/TMemo.h"
#include "platform/X11Frame.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/Exceptions.h"
#include "tests/platform/WidgetTestSupport.h"
#include "tests/platform/WindowFixture.h"
#include "ui/window/TForm1.h"

namespace vellomar {
namespace {

using ::testing::ElementsAre;
using vellomar::testing::Latin1;
using WindowTest = vellomar::testing::WindowFixture;

// ---- what screen readers are told

struct AccessibleRow {
  const char* control;
  const char* name;
};

void PrintTo(const AccessibleRow& row, std::ostream* os) {
  *os << row.control;
}

class AccessibleNameTest : public WindowTest, public ::testing::WithParamInterface<AccessibleRow> {};

// What a screen reader announces for each control: the boxes by their label or their stored name, the
// progress label by its stored name, the others by their text.
TEST_P(AccessibleNameTest, ScreenReadersAnnounceIt) {
  const AccessibleRow& row = GetParam();
  auto* control = form_->findChild<QWidget*>(QString::fromLatin1(row.control));
  ASSERT_NE(control, nullptr);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(Latin1(accessible->text(QAccessible::Name)), row.name);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, AccessibleNameTest,
    ::testing::Values(AccessibleRow{"Label1", "Ziffern"}, AccessibleRow{"Label2", "Zeit: "},
                      AccessibleRow{"Label3", "Fortschritt"}, AccessibleRow{"Edit1", "Ziffern"},
                      AccessibleRow{"Memo1", "Ergebnis"}, AccessibleRow{"Button1", "Berechnung"}),
    [](const auto& info) { return std::string(info.param.control); });

TEST_F(WindowTest, Label1IsTheBuddyOfEdit1AndShowsNoAccelerator) {
  EXPECT_EQ(form_->Label1->buddy(), form_->Edit1);
  EXPECT_EQ(form_->Label1->text(), "Ziffern");
}

// The progress label is a progress bar whose value is the run's digits, its text the value's text; the time
// label is a notification that carries the time text.
TEST_F(WindowTest, ScreenReadersHearTheProgressAndTheTimeText) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_);
  QAccessibleInterface* progress = QAccessible::queryAccessibleInterface(form_->Label3);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window) << "a frame, not a filler";
  EXPECT_EQ(Latin1(window->text(QAccessible::Name)), "Vellomar");
  EXPECT_EQ(progress->role(), QAccessible::ProgressBar);
  QAccessibleValueInterface* value = progress->valueInterface();
  ASSERT_NE(value, nullptr);

  form_->SetLabel3Caption("2000 Ziffern");
  form_->SetLabel3Progress(2000, 10000);
  EXPECT_EQ(Latin1(progress->text(QAccessible::Name)), "Fortschritt") << "the value changes, not the name";
  EXPECT_EQ(Latin1(progress->text(QAccessible::Value)), "2000 Ziffern");
  EXPECT_EQ(value->currentValue().toInt(), 2000);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 10000);
  EXPECT_EQ(Latin1(window->text(QAccessible::Description)), "") << "spoken as the progress bar's value";
  form_->SetLabel3Caption("");
  EXPECT_EQ(Latin1(progress->text(QAccessible::Name)), "Fortschritt");
  EXPECT_EQ(value->maximumValue().toInt(), 0) << "no value while the label is empty";

  QAccessibleInterface* time = QAccessible::queryAccessibleInterface(form_->Label2);
  EXPECT_EQ(time->role(), QAccessible::Notification);
  form_->SetLabel2Caption("Zeit: 1 s / 2 s");
  EXPECT_EQ(Latin1(time->text(QAccessible::Name)), "Zeit: 1 s / 2 s");
}

// The test screen has 144 dots per inch and the environment asks for a scale factor of 2 and for fonts at
// 144 dots per inch.

}  // namespace
}  // namespace vellomar
