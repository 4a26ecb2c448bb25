// The main window as the program makes it: its stored values, its controls and their accessible names,
// and its placement on the screen.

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
  EXPECT_EQ(form_->objectName(), "Form1");
  EXPECT_EQ(form_->Caption(), "Vellomar");
  EXPECT_EQ(form_->size(), QSize(917, 647));
  EXPECT_EQ(form_->BorderStyle(), TForm::bsSingle);
  EXPECT_EQ(form_->BorderIcons(), TForm::TBorderIcons(TForm::biSystemMenu));
  EXPECT_EQ(form_->Position(), TForm::poScreenCenter);
  EXPECT_EQ(form_->StoredLeft(), 268);
  EXPECT_EQ(form_->StoredTop(), 89);
  EXPECT_EQ(form_->Color(), TForm::clBtnFace);
  EXPECT_EQ(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));
  EXPECT_EQ(form_->font().family(), "Verdana");
  EXPECT_EQ(form_->font().pixelSize(), 13);
  EXPECT_EQ(form_->FontHeight(), -13);
  EXPECT_FALSE(form_->Scaled());
  EXPECT_EQ(form_->PixelsPerInch(), 96);
  EXPECT_EQ(form_->TextHeight(), 16);
  EXPECT_FALSE(form_->OldCreateOrder());
  EXPECT_EQ(Application->MainForm(), form_);
}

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
  std::uint32_t functions, decorations;
};

void PrintTo(const MotifRow& row, std::ostream* os) {
  *os << row.name << std::hex << ": functions 0x" << row.functions << ", decorations 0x" << row.decorations;
}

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

INSTANTIATE_TEST_SUITE_P(
    Frames, MotifHintsTest,
    ::testing::Values(MotifRow{"SingleWithSystemMenu", false, true, false, false, 0x24, 0x1a},
                      MotifRow{"SingleWithAllBoxes", false, true, true, true, 0x2c, 0x3a},
                      MotifRow{"SizeableWithAllBoxes", true, true, true, true, 0x3e, 0x7e},
                      MotifRow{"SizeableWithoutSystemMenu", true, false, false, false, 0x06, 0x0e}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ControlsAreMadeInTheStoredOrder) {
  std::vector<std::string> names;
  for (QObject* child : form_->children()) {
    if (child->isWidgetType()) {
      names.push_back(Latin1(child->objectName()));
    }
  }
  EXPECT_THAT(names, ElementsAre("Label1", "Label2", "Label3", "Edit1", "Memo1", "Button1"));
}

struct ControlRow {
  const char* name;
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
  auto* control = form_->findChild<QWidget*>(QString::fromLatin1(row.name));
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->isVisibleTo(form_));
  EXPECT_TRUE(control->isEnabled());
  EXPECT_EQ(control->pos(), row.geometry.topLeft());
  if (auto* label = qobject_cast<TLabel*>(control)) {
    const QFontMetrics metrics(label->font());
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
    EXPECT_EQ(memo->font().pixelSize(), 12);
    EXPECT_EQ(memo->ScrollBars(), TMemo::ssVertical);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
  if (auto* button = qobject_cast<TButton*>(control)) {
    EXPECT_EQ(button->text(), row.text);
    EXPECT_EQ(button->font().pixelSize(), 13);
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
    EXPECT_EQ(button->OnClickName(), "Button1Click");
  }
}

INSTANTIATE_TEST_SUITE_P(Layout, ControlTest,
                         ::testing::Values(ControlRow{"Label1", {24, 24, 43, 16}, "Ziffern"},
                                           ControlRow{"Label2", {408, 24, 37, 16}, "Zeit: "},
                                           ControlRow{"Label3", {808, 24, 5, 16}, ""},
                                           ControlRow{"Edit1", {80, 20, 121, 24}, "10000"},
                                           ControlRow{"Memo1", {16, 56, 881, 569}, ""},
                                           ControlRow{"Button1", {216, 20, 161, 25}, "Berechnung"}),
                         [](const auto& info) { return std::string(info.param.name); });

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
TEST_F(WindowTest, NothingIsScaledForTheScreen) {
  Show();
  // The styles size their metrics by the logical resolution, so the application holds it at 96.
  EXPECT_EQ(form_->screen()->logicalDotsPerInch(), 96);
  ASSERT_EQ(QApplication::style()->name(), "fusion");
  EXPECT_EQ(form_->Memo1->verticalScrollBar()->width(), 14) << "Fusion's scroll bar at 96 dots per inch";
  EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize), 48);
  EXPECT_EQ(form_->devicePixelRatio(), 1.0);
  EXPECT_EQ(form_->windowHandle()->geometry().size(), QSize(917, 647));
  EXPECT_EQ(QFontMetrics(form_->font()).ascent() + QFontMetrics(form_->font()).descent(),
            QFontMetrics(form_->font()).height());
  EXPECT_GT(QApplication::font().pixelSize(), 0);
  EXPECT_EQ(form_->Memo1->font().pixelSize(), 12);
}

// ---- placement

struct PlacementRow {
  const char* name;
  QRect screen;
  QSize outer;
  QPoint expected;
};

void PrintTo(const PlacementRow& row, std::ostream* os) {
  *os << row.name << ": screen " << row.screen.x() << "," << row.screen.y() << " " << row.screen.width()
      << "x" << row.screen.height() << ", outer " << row.outer.width() << "x" << row.outer.height()
      << ", expected " << row.expected.x() << "," << row.expected.y();
}

class PlacementTest : public ::testing::TestWithParam<PlacementRow> {};

TEST_P(PlacementTest, CentresByOuterSizeNeverNegative) {
  const PlacementRow& row = GetParam();
  EXPECT_EQ(CenteredPosition(row.screen, row.outer), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PlacementTest,
    ::testing::Values(PlacementRow{"Even", {0, 0, 1920, 1080}, {920, 680}, {500, 200}},
                      PlacementRow{"OddRemainderDropped", {0, 0, 1281, 1025}, {920, 680}, {180, 172}},
                      PlacementRow{"Exact", {0, 0, 920, 680}, {920, 680}, {0, 0}},
                      PlacementRow{"NarrowerScreen", {0, 0, 800, 1080}, {920, 680}, {0, 200}},
                      PlacementRow{"SmallerScreen", {0, 0, 800, 600}, {920, 680}, {0, 0}},
                      PlacementRow{"ScreenNotAtOrigin", {1920, 0, 1280, 1024}, {920, 680}, {2100, 172}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ComesUpCentredByItsOuterSize) {
  Show();
  const QRect frame = form_->frameGeometry();
  ASSERT_GT(frame.width(), form_->width()) << "the test screen gives windows a frame";
  EXPECT_EQ(frame.topLeft(),
            CenteredPosition(QRect(0, 0, testing::kScreenWidth, testing::kScreenHeight), frame.size()));
}

TEST_F(WindowTest, ShowCommandsThreeAndSevenMaximiseAndMinimise) {
  form_->ShowWithCommand(3);
  EXPECT_TRUE(form_->windowState().testFlag(Qt::WindowMaximized));
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(form_->Button1->geometry(), QRect(216, 20, 161, 25));
  EXPECT_EQ(form_->Memo1->geometry(), QRect(16, 56, 881, 569));
  form_->hide();
  form_->setWindowState(Qt::WindowNoState);

  form_->ShowWithCommand(7);
  EXPECT_TRUE(form_->isMinimized());
  form_->showNormal();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form_));
  EXPECT_FALSE(form_->isMinimized());
}

}  // namespace
}  // namespace vellomar
