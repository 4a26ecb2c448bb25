// The main window as the program makes it: its stored values and its controls.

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

// ---- the layout's values

TEST_F(WindowTest, WindowHasTheStoredValues) {
  // The window is not shown in this test, so these are the values it has straight after
  // CreateForm, before a window manager can change any.
  EXPECT_EQ(form_->objectName(), "Form1");
  EXPECT_EQ(form_->Caption(), "Vellomar");
  EXPECT_EQ(form_->size(), QSize(917, 647));
  EXPECT_EQ(form_->BorderStyle(), TForm::bsSingle);
  EXPECT_EQ(form_->BorderIcons(), TForm::TBorderIcons(TForm::biSystemMenu));
  EXPECT_EQ(form_->Position(), TForm::poScreenCenter);
  // The stored place is kept and can be read back even though the position mode asks for centring.
  EXPECT_EQ(form_->StoredLeft(), 268);
  EXPECT_EQ(form_->StoredTop(), 89);
  EXPECT_EQ(form_->Color(), TForm::clBtnFace);
  // Two palette roles are compared instead of a fixed colour, so the check holds under whatever
  // theme the test runs with.
  EXPECT_EQ(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));
  EXPECT_EQ(form_->font().family(), "Verdana");
  EXPECT_EQ(form_->font().pixelSize(), 13);
  // The same size as the 13 pixels above in the Windows sign convention, where a negative height
  // means the character height without the internal leading.
  EXPECT_EQ(form_->FontHeight(), -13);
  EXPECT_FALSE(form_->Scaled());
  EXPECT_EQ(form_->PixelsPerInch(), 96);
  EXPECT_EQ(form_->TextHeight(), 16);
  EXPECT_FALSE(form_->OldCreateOrder());
  EXPECT_EQ(Application->MainForm(), form_);
}

// The equal minimum and maximum size are what fix the window. Show() must come first, since
// windowHandle() is null until the native window exists.
TEST_F(WindowTest, WindowIsFixedWithACloseBoxOnly) {
  Show();
  EXPECT_EQ(form_->minimumSize(), QSize(917, 647));
  EXPECT_EQ(form_->maximumSize(), QSize(917, 647));
  const Qt::WindowFlags flags = form_->windowHandle()->flags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  // What the window system is given, not decorated with the application name.
  EXPECT_EQ(form_->windowHandle()->title(), "Vellomar");
  EXPECT_FALSE(form_->windowIcon().isNull());
  EXPECT_TRUE(form_->windowIcon().availableSizes().contains(QSize(64, 64)));
}

struct MotifRow {
  const char* name;
  bool sizeable, systemMenu, minimizeBox, maximizeBox;
  // Bit masks; the values of the bits are listed above the test that compares them.
  std::uint32_t functions, decorations;
};

void PrintTo(const MotifRow& row, std::ostream* os) {
  *os << row.name << std::hex << ": functions 0x" << row.functions << ", decorations 0x" << row.decorations;
}

// The hints are worked out from four flags alone, so no application window is set up for these
// rows.
class MotifHintsTest : public ::testing::TestWithParam<MotifRow> {};

// Functions: resize 2, move 4, minimise 8, maximise 16, close 32. Decorations: border 2, resize handles 4,
// title 8, menu 16, minimise 32, maximise 64.
TEST_P(MotifHintsTest, OfferWhatTheFrameAndBoxesAllow) {
  const MotifRow& row = GetParam();
  const MotifHints hints = MotifHintsFor(row.sizeable, row.systemMenu, row.minimizeBox, row.maximizeBox);
  EXPECT_EQ(hints.flags, 3u) << "functions and decorations both apply";
  EXPECT_EQ(hints.functions, row.functions);
  EXPECT_EQ(hints.decorations, row.decorations);
}

// The first row is 0x24 = 4 + 32, move and close, with 0x1a = 2 + 8 + 16, border, title and menu.
// With all boxes a single frame gains minimise (8 and 32) but not maximise, because it cannot be
// resized. The sizeable frame adds resize and maximise and has all the listed bits. Without the
// system menu, close and menu go, which leaves 0x06 = 2 + 4 and 0x0e = 2 + 4 + 8.
INSTANTIATE_TEST_SUITE_P(
    Frames, MotifHintsTest,
    ::testing::Values(MotifRow{"SingleWithSystemMenu", false, true, false, false, 0x24, 0x1a},
                      MotifRow{"SingleWithAllBoxes", false, true, true, true, 0x2c, 0x3a},
                      MotifRow{"SizeableWithAllBoxes", true, true, true, true, 0x3e, 0x7e},
                      MotifRow{"SizeableWithoutSystemMenu", true, false, false, false, 0x06, 0x0e}),
    [](const auto& info) { return std::string(info.param.name); });

// A QObject lists its children in the order they were added, so the list shows the order of
// creation as long as no control has been raised or lowered.
TEST_F(WindowTest, ControlsAreMadeInTheStoredOrder) {
  std::vector<std::string> names;
  for (QObject* child : form_->children()) {
    // The children of a widget can include objects that are not widgets, such as layouts; these
    // have no place in the stored order.
    if (child->isWidgetType()) {
      names.push_back(Latin1(child->objectName()));
    }
  }
  EXPECT_THAT(names, ElementsAre("Label1", "Label2", "Label3", "Edit1", "Memo1", "Button1"));
}

struct ControlRow {
  const char* name;
  // Stored as x, y, width and height. For a label only the top left corner is compared, since its
  // size comes from the font.
  QRect geometry;
  const char* text;
};

void PrintTo(const ControlRow& row, std::ostream* os) {
  *os << row.name;
}

class ControlTest : public WindowTest, public ::testing::WithParamInterface<ControlRow> {};

// Labels size themselves to their text, so their width and height are what the font measures; the other
// controls keep their stored size.
TEST_P(ControlTest, HasItsStoredPlaceAndText) {
  const ControlRow& row = GetParam();
  // The lookup goes by object name. A null result has to end the test here, because the lines
  // below use the pointer.
  auto* control = form_->findChild<QWidget*>(QString::fromLatin1(row.name));
  ASSERT_NE(control, nullptr);
  // isVisible() would be false for a control in a window not yet shown. isVisibleTo() asks whether
  // it would appear together with the form.
  EXPECT_TRUE(control->isVisibleTo(form_));
  EXPECT_TRUE(control->isEnabled());
  EXPECT_EQ(control->pos(), row.geometry.topLeft());
  // qobject_cast gives null for a control of another class, so a row passes only through the
  // checks for its own kind of control.
  if (auto* label = qobject_cast<TLabel*>(control)) {
    const QFontMetrics metrics(label->font());
    // An empty label is measured as a single blank, so Label3 with its "" still has a width and
    // does not shrink to nothing.
    const QString measured = *row.text != '\0' ? QString::fromLatin1(row.text) : QStringLiteral(" ");
    EXPECT_EQ(label->size(), QSize(metrics.horizontalAdvance(measured), metrics.height()));
    EXPECT_EQ(label->text(), row.text);
    EXPECT_EQ(label->font().pixelSize(), 13);
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(label->autoFillBackground());
  } else {
    EXPECT_EQ(control->size(), row.geometry.size());
  }
  if (auto* edit = qobject_cast<TEdit*>(control)) {
    EXPECT_EQ(edit->text(), row.text);
    EXPECT_EQ(edit->font().pixelSize(), 13);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(edit->maxLength(), TEdit::kLongestText);
  }
  if (auto* memo = qobject_cast<TMemo*>(control)) {
    EXPECT_EQ(memo->toPlainText(), row.text);
    EXPECT_EQ(memo->font().family(), "Verdana");
    // The result box has a smaller font of its own, 12 pixels against the 13 of the form and the
    // other controls.
    EXPECT_EQ(memo->font().pixelSize(), 12);
    EXPECT_EQ(memo->ScrollBars(), TMemo::ssVertical);
    // With the vertical bar fixed in place the width left for the text does not depend on its
    // length. Without a horizontal bar a long line has to wrap.
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
  if (auto* button = qobject_cast<TButton*>(control)) {
    EXPECT_EQ(button->text(), row.text);
    EXPECT_EQ(button->font().pixelSize(), 13);
    // A default button would be pressed by Enter from another control. Both switches are off,
    // which fits the focus test where Enter in Edit1 starts nothing.
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
    EXPECT_EQ(button->OnClickName(), "Button1Click");
  }
}

// Label1's 43 by 16 and the other label sizes are the stored ones and are not compared; the edit
// box, memo and button must match in full.
INSTANTIATE_TEST_SUITE_P(Layout, ControlTest,
                         ::testing::Values(ControlRow{"Label1", {24, 24, 43, 16}, "Ziffern"},
                                           ControlRow{"Label2", {408, 24, 37, 16}, "Zeit: "},
                                           ControlRow{"Label3", {808, 24, 5, 16}, ""},
                                           ControlRow{"Edit1", {80, 20, 121, 24}, "10000"},
                                           ControlRow{"Memo1", {16, 56, 881, 569}, ""},
                                           ControlRow{"Button1", {216, 20, 161, 25}, "Berechnung"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellomar
