/*
 * Drives the program's main window through Qt key, mouse, focus and posted events, and checks what
 * the user, a screen reader and the window manager would get from it. Tests on the fixture share
 * its form and application, and call Show() first when they depend on focus, the frame or a real
 * click. A click on Button1 runs the whole calculation before it returns, so results are read
 * straight afterwards, while AtProgress and PostClick put work into the middle of a run. Failures
 * surface as entries in SeenBoxes(), which a test clears before it provokes another one. The
 * parameterised tests take their rows from plain structs, with PrintTo overloads for readable
 * failure output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTranslator>
#include <QWindow>

#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "platform/AnsiText.h"
#include "platform/Application.h"
#include "platform/ProcessStartup.h"
#include "platform/QtTranslations.h"
#include "platform/TButton.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "platform/TLabel.h"
#include "platform/TMemo.h"
#include "platform/TerminationSignal.h"
#include "platform/X11Frame.h"
#include "runtime/DecimalSeparator.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/Exceptions.h"
#include "tests/platform/WidgetTestSupport.h"
#include "tests/platform/WindowFixture.h"
#include "tests/support/ReferenceDigits.h"
#include "tests/support/ScopedEnvironment.h"
#include "ui/window/TForm1.h"

namespace vellomar {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using vellomar::testing::SeenBoxes;
using namespace Qt::Literals::StringLiterals;

// Gives gmock matchers and gtest messages a std::string to work on. Characters outside Latin-1 are
// lost in the conversion, so it suits the ASCII captions and names compared here, not the 8-bit
// text tests, which compare QString directly.
std::string Latin1(const QString& text) {
  return text.toLatin1().toStdString();
}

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
  // Color() only reports the stored colour name; comparing the two palette roles shows that the
  // name really reached the painted background.
  EXPECT_EQ(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));
  EXPECT_EQ(form_->font().family(), "Verdana");
  EXPECT_EQ(form_->font().pixelSize(), 13);
  // The stored height is the negative of the pixel size: -13 here goes with the 13 pixels just
  // checked.
  EXPECT_EQ(form_->FontHeight(), -13);
  EXPECT_FALSE(form_->Scaled());
  EXPECT_EQ(form_->PixelsPerInch(), 96);
  EXPECT_EQ(form_->TextHeight(), 16);
  EXPECT_FALSE(form_->OldCreateOrder());
  EXPECT_EQ(Application->MainForm(), form_);
}

TEST_F(WindowTest, WindowIsFixedWithACloseBoxOnly) {
  Show();
  // Equal minimum and maximum sizes are what keep the user from resizing the window, whatever
  // frame the window manager draws.
  EXPECT_EQ(form_->minimumSize(), QSize(917, 647));
  EXPECT_EQ(form_->maximumSize(), QSize(917, 647));
  // The flags are read from the native window handle, which exists only once the window has been
  // created, hence the Show() before it.
  const Qt::WindowFlags flags = form_->windowHandle()->flags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  // What the window system is given, not decorated with the application name.
  EXPECT_EQ(form_->windowHandle()->title(), "Vellomar");
  EXPECT_FALSE(form_->windowIcon().isNull());
  // Checks for one concrete size as well, since an icon can be non-null and still lack the size
  // wanted.
  EXPECT_TRUE(form_->windowIcon().availableSizes().contains(QSize(64, 64)));
}

// One frame style with its boxes, and the two bit masks that MotifHintsFor must make of them.
struct MotifRow {
  const char* name;
  bool sizeable, systemMenu, minimizeBox, maximizeBox;
  std::uint32_t functions, decorations;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// the row type. Without it a failing row would be printed as raw bytes. The masks are printed in
// hex to match the way the rows are written.
void PrintTo(const MotifRow& row, std::ostream* os) {
  *os << row.name << std::hex << ": functions 0x" << row.functions << ", decorations 0x" << row.decorations;
}

// Needs no window: MotifHintsFor takes four booleans and returns the masks, so the plain parameter
// fixture is enough.
class MotifHintsTest : public ::testing::TestWithParam<MotifRow> {};

// Functions: resize 2, move 4, minimise 8, maximise 16, close 32. Decorations: border 2, resize handles 4,
// title 8, menu 16, minimise 32, maximise 64.
TEST_P(MotifHintsTest, OfferWhatTheFrameAndBoxesAllow) {
  const MotifRow& row = GetParam();
  // The single frame with a system menu gives functions 0x24 = 4 + 32 (move, close) and
  // decorations 0x1a = 2 + 8 + 16 (border, title, menu).
  const MotifHints hints = MotifHintsFor(row.sizeable, row.systemMenu, row.minimizeBox, row.maximizeBox);
  EXPECT_EQ(hints.flags, 3u) << "functions and decorations both apply";
  EXPECT_EQ(hints.functions, row.functions);
  EXPECT_EQ(hints.decorations, row.decorations);
}

// A maximise box counts only on a sizeable frame. SingleWithAllBoxes asks for one, yet its
// functions are 0x2c = 4 + 8 + 32 without the 16 and its decorations 0x3a = 2 + 8 + 16 + 32
// without the 64; SizeableWithAllBoxes has both bits. Without a system menu the close function and
// the menu decoration go too, leaving 0x06 = 2 + 4 and 0x0e = 2 + 4 + 8.
INSTANTIATE_TEST_SUITE_P(
    Frames, MotifHintsTest,
    ::testing::Values(MotifRow{"SingleWithSystemMenu", false, true, false, false, 0x24, 0x1a},
                      MotifRow{"SingleWithAllBoxes", false, true, true, true, 0x2c, 0x3a},
                      MotifRow{"SizeableWithAllBoxes", true, true, true, true, 0x3e, 0x7e},
                      MotifRow{"SizeableWithoutSystemMenu", true, false, false, false, 0x06, 0x0e}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ControlsAreMadeInTheStoredOrder) {
  std::vector<std::string> names;
  // QObject keeps its children in the order they were added, so this list shows the creation
  // order. Children that are not widgets are passed over, because Qt may attach helpers of its own
  // to the window.
  for (QObject* child : form_->children()) {
    if (child->isWidgetType()) {
      names.push_back(Latin1(child->objectName()));
    }
  }
  EXPECT_THAT(names, ElementsAre("Label1", "Label2", "Label3", "Edit1", "Memo1", "Button1"));
}

// For a label only the top left corner of the geometry is compared, as its size depends on the
// installed font.
struct ControlRow {
  const char* name;
  QRect geometry;
  const char* text;
};

void PrintTo(const ControlRow& row, std::ostream* os) {
  *os << row.name;
}

// Adds WithParamInterface to the window fixture instead of using TestWithParam, which would bring
// in a second ::testing::Test base.
class ControlTest : public WindowTest, public ::testing::WithParamInterface<ControlRow> {};

// Labels size themselves to their text, so their width and height are what the font measures; the other
// controls keep their stored size.
TEST_P(ControlTest, HasItsStoredPlaceAndText) {
  const ControlRow& row = GetParam();
  auto* control = form_->findChild<QWidget*>(QString::fromLatin1(row.name));
  ASSERT_NE(control, nullptr);
  // The window has not been shown, so isVisible() would be false for each control. isVisibleTo()
  // asks whether the control would appear together with the form.
  EXPECT_TRUE(control->isVisibleTo(form_));
  EXPECT_TRUE(control->isEnabled());
  EXPECT_EQ(control->pos(), row.geometry.topLeft());
  if (auto* label = qobject_cast<TLabel*>(control)) {
    const QFontMetrics metrics(label->font());
    // An empty label is measured as one blank, not as zero width. Label3 has no text at first and
    // takes this path.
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
    // The same limit decides where pasted and typed text is cut off, which
    // HugePastedCountIsCutToTheLimitAndShownShortened relies on.
    EXPECT_EQ(edit->maxLength(), TEdit::kLongestText);
  }
  if (auto* memo = qobject_cast<TMemo*>(control)) {
    EXPECT_EQ(memo->toPlainText(), row.text);
    EXPECT_EQ(memo->font().family(), "Verdana");
    EXPECT_EQ(memo->font().pixelSize(), 12);
    EXPECT_EQ(memo->ScrollBars(), TMemo::ssVertical);
    // With the vertical bar always on, the width available for text does not change when the
    // content grows past the visible height, so the lines do not wrap anew at that point.
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
  if (auto* button = qobject_cast<TButton*>(control)) {
    EXPECT_EQ(button->text(), row.text);
    EXPECT_EQ(button->font().pixelSize(), 13);
    // A default or auto-default button could take Enter from elsewhere in a dialog. Both
    // properties are off, in keeping with Enter in the edit box starting nothing.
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

// The object name to look up and the accessible name expected for it.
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
  // Qt caches the interface and keeps ownership of it, so the test must not delete the pointer.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(Latin1(accessible->text(QAccessible::Name)), row.name);
}

// Edit1 answers with the text of Label1, and Label3 has a name although its text is empty: its
// name cannot come from the caption, which changes during a run.
INSTANTIATE_TEST_SUITE_P(
    Layout, AccessibleNameTest,
    ::testing::Values(AccessibleRow{"Label1", "Ziffern"}, AccessibleRow{"Label2", "Zeit: "},
                      AccessibleRow{"Label3", "Fortschritt"}, AccessibleRow{"Edit1", "Ziffern"},
                      AccessibleRow{"Memo1", "Ergebnis"}, AccessibleRow{"Button1", "Berechnung"}),
    [](const auto& info) { return std::string(info.param.control); });

TEST_F(WindowTest, Label1IsTheBuddyOfEdit1AndShowsNoAccelerator) {
  // The buddy link is where a screen reader can take the name of Edit1 from. A buddy often comes
  // with an ampersand shortcut in the label's text; the plain text shows that none was added.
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

  // The caption and the numeric progress are set by two calls: the caption supplies the spoken
  // value text, the second call the current value and the upper end of the range. An empty caption
  // also takes the range back to 0, as checked further down.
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
  // The pixel sizes below are those of the Fusion style, so under another style they would say
  // nothing about scaling. The assertion stops the test in that case.
  ASSERT_EQ(QApplication::style()->name(), "fusion");
  EXPECT_EQ(form_->Memo1->verticalScrollBar()->width(), 14) << "Fusion's scroll bar at 96 dots per inch";
  EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize), 48);
  // A ratio of 1 means that one widget unit is one device pixel, so the native window must have
  // the size stored in the layout.
  EXPECT_EQ(form_->devicePixelRatio(), 1.0);
  EXPECT_EQ(form_->windowHandle()->geometry().size(), QSize(917, 647));
  EXPECT_EQ(QFontMetrics(form_->font()).ascent() + QFontMetrics(form_->font()).descent(),
            QFontMetrics(form_->font()).height());
  // QFont reports -1 here when a font was sized in points. A positive value shows that the
  // application font is set in pixels and does not grow with the screen's resolution.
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

// CenteredPosition is tried on bare rectangles first; ComesUpCentredByItsOuterSize then uses it to
// compute the expected place of the real window.
TEST_P(PlacementTest, CentresByOuterSizeNeverNegative) {
  const PlacementRow& row = GetParam();
  EXPECT_EQ(CenteredPosition(row.screen, row.outer), row.expected);
}

// Each coordinate is the screen's origin plus half the space left over. Even gives (1920 - 920) /
// 2 = 500 and (1080 - 680) / 2 = 200. An odd remainder is dropped: 361 / 2 = 180 and 345 / 2 =
// 172. A screen 800 wide would give (800 - 920) / 2 = -60, which becomes 0 so that the title bar's
// left end stays reachable. The origin is added for the second screen: 1920 + 180 = 2100.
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
  // Without a frame the outer and inner sizes would be equal, and centring by the wrong one would
  // go unnoticed.
  ASSERT_GT(frame.width(), form_->width()) << "the test screen gives windows a frame";
  EXPECT_EQ(frame.topLeft(),
            CenteredPosition(QRect(0, 0, testing::kScreenWidth, testing::kScreenHeight), frame.size()));
}

TEST_F(WindowTest, ShowCommandsThreeAndSevenMaximiseAndMinimise) {
  // The number is passed as a show command; 3 brings the window up maximised although its frame is
  // fixed.
  form_->ShowWithCommand(3);
  EXPECT_TRUE(form_->windowState().testFlag(Qt::WindowMaximized));
  EXPECT_TRUE(form_->isVisible());
  // The controls keep their stored places and sizes when the window is maximised; nothing is
  // stretched or moved along with it.
  EXPECT_EQ(form_->Button1->geometry(), QRect(216, 20, 161, 25));
  EXPECT_EQ(form_->Memo1->geometry(), QRect(16, 56, 881, 569));
  // The maximised state has to be taken back before the second command, or it would still be set
  // while the minimised case is tested.
  form_->hide();
  form_->setWindowState(Qt::WindowNoState);

  form_->ShowWithCommand(7);
  EXPECT_TRUE(form_->isMinimized());
  // Bringing the window back shows that the minimised state can be left again and that the window
  // then really appears on the screen.
  form_->showNormal();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form_));
  EXPECT_FALSE(form_->isMinimized());
}

// ---- focus and keys

TEST_F(WindowTest, FirstFocusIsEdit1WithItsTextSelected) {
  Show();
  EXPECT_EQ(QApplication::focusWidget(), form_->Edit1);
  EXPECT_EQ(form_->Edit1->selectedText(), "10000");
  // The keys go in without any click or selection, so they replace 10000 only because the text is
  // already selected. Otherwise the result would contain both.
  QTest::keyClicks(form_->Edit1, "42");
  EXPECT_EQ(form_->Edit1->text(), "42");
}

TEST_F(WindowTest, TabCyclesEditMemoButtonBothWays) {
  Show();
  std::vector<QWidget*> forward;
  // Three steps close the cycle, since the labels take no focus. Each key goes to whichever widget
  // has the focus at that moment, as it would from a keyboard.
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forward.push_back(QApplication::focusWidget());
  }
  EXPECT_THAT(forward, ElementsAre(form_->Memo1, form_->Button1, form_->Edit1));
  EXPECT_EQ(form_->Edit1->selectedText(), "10000") << "Tab into the edit box selects its text";
  std::vector<QWidget*> backward;
  for (int i = 0; i < 3; ++i) {
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    backward.push_back(QApplication::focusWidget());
  }
  EXPECT_THAT(backward, ElementsAre(form_->Button1, form_->Memo1, form_->Edit1));
}

TEST_F(WindowTest, MouseFocusPlacesTheCaretOtherFocusSelectsAll) {
  Show();
  // Moves the focus away first, so that the click below is a real focus change and not a click
  // into a box that already has it.
  form_->Button1->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(form_->Edit1->hasSelectedText()) << "the selection goes with the focus";
  // The click lands 4 pixels from the left edge at mid-height, inside the text. A focus gained by
  // the mouse must leave the caret there and select nothing.
  QTest::mouseClick(form_->Edit1, Qt::LeftButton, {}, QPoint(4, form_->Edit1->height() / 2));
  EXPECT_TRUE(form_->Edit1->hasFocus());
  EXPECT_FALSE(form_->Edit1->hasSelectedText());

  // Selects two characters from index 1 of 10000, giving 00. This partial selection can be told
  // apart from a select-all in the checks that follow.
  form_->Edit1->setSelection(1, 2);
  // The focus events are sent by hand because the outcome depends on their reason, and opening a
  // popup or deactivating the window for real would leave that to the window system.
  QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(form_->Edit1, &popupOut);
  EXPECT_EQ(form_->Edit1->selectedText(), "00") << "a context menu works on the selection";

  QFocusEvent windowOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(form_->Edit1, &windowOut);
  EXPECT_FALSE(form_->Edit1->hasSelectedText()) << "no selection shows in an inactive window";
  QFocusEvent windowIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(form_->Edit1, &windowIn);
  // Coming back to the window selects the whole text again, not the 00 that was selected before.
  EXPECT_EQ(form_->Edit1->selectedText(), "10000");
}

TEST_F(WindowTest, EnterInTheEditBoxStartsNothing) {
  Show();
  form_->Edit1->setText("10");
  QTest::keyClick(form_->Edit1, Qt::Key_Return);
  QTest::keyClick(form_->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
  // Both outputs still have their initial state, so neither Enter key has started a run: a run
  // would have written a time text and filled the result box.
  EXPECT_EQ(form_->Label2->text(), "Zeit: ");
  EXPECT_TRUE(form_->Memo1->toPlainText().isEmpty());
}

// The keypad's Enter arrives as Key_Enter with KeypadModifier, the main one as Key_Return, so the
// modifiers are part of the row.
struct ButtonKeyRow {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

void PrintTo(const ButtonKeyRow& row, std::ostream* os) {
  *os << row.name;
}

class ButtonKeyTest : public WindowTest, public ::testing::WithParamInterface<ButtonKeyRow> {};

TEST_P(ButtonKeyTest, PressesTheFocusedButton) {
  Show();
  form_->Edit1->setText("10");
  form_->Button1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form_->Button1, GetParam().key, GetParam().modifiers);
  // A count of 10 gives ten digits after the comma. The small count also keeps the run short, as
  // only the key press matters here.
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
  // Right and Down go one step forward in the tab order, Left and Up one step back. From Button1,
  // the last of Edit1, Memo1, Button1, forward wraps round to Edit1 and back leads to Memo1.
  for (const Step& step :
       {Step{Qt::Key_Right, form_->Button1, form_->Edit1}, Step{Qt::Key_Down, form_->Button1, form_->Edit1},
        Step{Qt::Key_Left, form_->Button1, form_->Memo1}, Step{Qt::Key_Up, form_->Button1, form_->Memo1}}) {
    // The previous step has moved the focus away, so each step puts it back on its starting
    // control.
    step.from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(step.from, step.key);
    EXPECT_EQ(QApplication::focusWidget(), step.to) << "key " << step.key;
  }
}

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
  // A run of digits has no word boundary at all, so more than 100 display lines are possible only
  // if the box also breaks inside a word.
  form_->Memo1->SetText(digits);
  EXPECT_GT(form_->Memo1->DisplayLineCount(), 100);
  // The breaks belong to the display alone. If wrapping put line ends into the text, it would no
  // longer equal the string that was set.
  EXPECT_EQ(form_->Memo1->Text(), digits) << "the box holds exactly the text it was given";

  form_->Memo1->Clear();
  EXPECT_TRUE(form_->Memo1->toPlainText().isEmpty());
  // An empty box still counts one display line, the one the caret stands on, so callers must not
  // take a count of 0 for empty.
  EXPECT_EQ(form_->Memo1->DisplayLineCount(), 1);
}

// After Ctrl+A in the result box and a click elsewhere nothing stays highlighted; the focus brings the
// selection back.
TEST_F(WindowTest, ResultBoxShowsItsSelectionOnlyWithTheFocus) {
  Show();
  form_->Memo1->SetText("2,7182818284");
  // Taken from the active colour group, the one in use while the box has the focus, so that the
  // pixel count looks for the colour a visible selection is painted in.
  const QColor highlight = form_->Memo1->palette().color(QPalette::Active, QPalette::Highlight);
  // Counts the pixels that have exactly the highlight colour in a fresh picture of the viewport.
  // That tests what is painted, which the stored selection alone cannot show.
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
  // Proves that the count can see a selection at all; otherwise the 0 expected after the click
  // would mean nothing.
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
  // Remembered before the palette changes, so that pixels left in the old colour can be found
  // afterwards.
  const QColor oldBackground = form_->Memo1->palette().color(QPalette::Inactive, QPalette::Base);

  QPalette dark = QApplication::palette();
  // Sets colours for both focus states. The inactive highlight is given a distinct colour too, so
  // the box has to override it again to keep its selection hidden.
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
  // The selection is hidden by colour: its background equals the normal background and its text
  // the normal text. Both have to be derived anew whenever the palette changes.
  EXPECT_EQ(now.color(QPalette::Inactive, QPalette::Highlight),
            now.color(QPalette::Inactive, QPalette::Base));
  EXPECT_EQ(now.color(QPalette::Inactive, QPalette::HighlightedText),
            now.color(QPalette::Inactive, QPalette::Text));
  const QImage image = form_->Memo1->viewport()->grab().toImage();
  // A pixel in the old background colour would mean that the hidden selection still uses the
  // previous palette and shows as a pale bar on the dark box.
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
  // The width falls back to that of one blank, the same rule as for a label that starts out empty.
  EXPECT_EQ(form_->Label3->width(), metrics.horizontalAdvance(" "));
  EXPECT_EQ(form_->size(), QSize(917, 647)) << "the window does not grow";
}

// ---- runs

TEST_F(WindowTest, ClickRunsACalculation) {
  Show();
  ASSERT_EQ(form_->Edit1->text(), "10000");
  // The spy has to exist before the click, because the run sends its caption changes while Click
  // is still executing.
  QSignalSpy progress(form_->Label3, &TLabel::CaptionChanged);
  Click(form_->Button1);
  EXPECT_EQ(form_->Memo1->Text(), vellomar::testing::ExpectedEText(10000));
  EXPECT_EQ(form_->Label3->text(), "10000 Ziffern");
  std::vector<std::string> captions;
  for (const QList<QVariant>& call : progress) {
    captions.push_back(Latin1(call.at(0).toString()));
  }
  // A run first empties the label and then reports every 2000 digits, so 10000 digits give five
  // reports after the empty one.
  EXPECT_THAT(captions, ElementsAre("", "2000 Ziffern", "4000 Ziffern", "6000 Ziffern", "8000 Ziffern",
                                    "10000 Ziffern"));
  // Both times may have a fraction with either separator and an exponent, since the separator
  // follows the locale and a very short run may be written in exponential form.
  EXPECT_THAT(Latin1(form_->Label2->text()),
              MatchesRegex("Zeit: [0-9]+([.,][0-9]+)?(E-?[0-9]+)? s / [0-9]+([.,][0-9]+)?(E-?[0-9]+)? s"));
}

// Runs func once, when Label3 first shows caption.
class AtProgress : public QObject {
 public:
  // The connection uses this object as its context, so it ends with the object. The label must
  // outlive only the constructor call, but whatever func refers to has to live as long as this
  // object.
  AtProgress(TLabel* label, QString caption, std::function<void()> func)
      : caption_(std::move(caption)), func_(std::move(func)) {
    connect(label, &TLabel::CaptionChanged, this, [this](const QString& text) {
      if (!done_ && text == caption_) {
        // Set before func_ is called, so that the same caption shown again from within func_
        // cannot start it a second time. It also matters later: a nested run shows the same
        // caption once more.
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

// Queues a click instead of delivering it, so that it is handled when the run next processes its
// events and not inside the caller. Press and release are both posted, in that order, since the
// button clicks on release. The event queue takes ownership of the two events.
void PostClick(QWidget* widget) {
  // The middle of the widget, for Button1 with its 161x25 pixels the point (80, 12).
  const QPointF at = widget->rect().center();
  const QPointF global = widget->mapToGlobal(at);
  QCoreApplication::postEvent(
      widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {}));
  QCoreApplication::postEvent(
      widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {}));
}

TEST_F(WindowTest, ClickAtAProgressPointRunsACompleteNestedRun) {
  Show();
  form_->Edit1->setText("10000");
  std::vector<std::string> memoAtTimeText;
  // The time text is written once at the end of a run, so each entry is the content of the result
  // box at the moment one run ended.
  QObject::connect(form_->Label2, &TLabel::CaptionChanged,
                   [&] { memoAtTimeText.push_back(form_->Memo1->Text()); });
  QSignalSpy progress(form_->Label3, &TLabel::CaptionChanged);
  AtProgress nested(form_->Label3, QStringLiteral("2000 Ziffern"), [&] {
    // Changes the count while the outer run is under way. The outer run has already read its own
    // count and still ends with 10000 digits.
    form_->Edit1->setText("3000");
    PostClick(form_->Button1);
  });
  Click(form_->Button1);

  // An assertion, because the two lines below index into the vector.
  ASSERT_EQ(memoAtTimeText.size(), 2u) << "two runs ended";
  EXPECT_EQ(memoAtTimeText[0], vellomar::testing::ExpectedEText(3000)) << "the nested run ended first";
  EXPECT_EQ(memoAtTimeText[1], vellomar::testing::ExpectedEText(10000));
  EXPECT_EQ(form_->Memo1->Text(), vellomar::testing::ExpectedEText(10000));
  std::vector<std::string> captions;
  for (const QList<QVariant>& call : progress) {
    captions.push_back(Latin1(call.at(0).toString()));
  }
  // The second empty caption and the second 2000 belong to the nested run. Its 3000 digits pass
  // only one multiple of 2000, so it adds no further report, and the outer run then goes on from
  // 4000.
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
  // The close request only sets a flag; the calculation does not look at it, so the complete
  // result is in the box.
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(form_->isVisible()) << "the window stays until shut-down";
  EXPECT_EQ(form_->Memo1->Text(), vellomar::testing::ExpectedEText(10000));
  EXPECT_THAT(Latin1(form_->Label2->text()), MatchesRegex("Zeit: .* s / .* s"));
  Application->RunMessageLoop();  // returns at once: it sees the flag
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(WindowTest, CloseWhileIdleEndsTheLoopAndKeepsTheWindow) {
  Show();
  EXPECT_FALSE(Application->Terminated());
  // Posted before the loop starts, because RunMessageLoop returns only when something ends it. The
  // loop finds the event in the queue, handles it and stops.
  QCoreApplication::postEvent(form_->windowHandle(), new QCloseEvent);
  Application->RunMessageLoop();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(form_->isVisible());
}

// ---- the error display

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
  // A successful run first, so that there is a time text and a result whose survival can be
  // checked after the failure.
  form_->Edit1->setText("10");
  Click(form_->Button1);
  const QString timeText = form_->Label2->text();
  form_->Edit1->setText(QString::fromLatin1(row.edit));
  Click(form_->Button1);

  // Fatal on a mismatch, since front() on an empty list is undefined.
  ASSERT_EQ(SeenBoxes().size(), 1u);
  const testing::SeenBox& box = SeenBoxes().front();
  EXPECT_EQ(box.title, "Vellomar");
  EXPECT_EQ(box.text, row.boxText);
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttonCount, 1);
  EXPECT_TRUE(box.applicationModal);
  // The time text is written only by a run that gets to its end, so a failed one leaves the
  // previous text.
  EXPECT_EQ(form_->Label2->text(), timeText);
  EXPECT_EQ(form_->Memo1->toPlainText().isEmpty(), row.controlsEmptied);
  EXPECT_EQ(form_->Edit1->text(), row.edit);
  EXPECT_FALSE(Application->Terminated());

  form_->Edit1->setText("10");
  Click(form_->Button1);
  EXPECT_EQ(form_->Memo1->toPlainText(), "2,7182818284") << "the window works on after the box";
}

// The two bad counts fail in the conversion, before anything is cleared, and the old result stays.
// 2147483647 is the largest signed 32-bit value, so it converts; the failure comes later, when the
// result box is already empty.
INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorBoxTest,
    ::testing::Values(ErrorRow{"BadCount", "1e4", "'1e4' is not a valid integer value.", false},
                      ErrorRow{"EmptyCount", "", "'' is not a valid integer value.", false},
                      ErrorRow{"OutOfMemory", "2147483647", "Out of memory.", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A long count without blanks wraps anywhere, in a box no larger than the screen.
TEST_F(WindowTest, LongInvalidCountWrapsWithinTheScreen) {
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
  // The box's text may contain zero-width spaces (U+200B) that allow a break inside a long run.
  // They are removed before the text is compared.
  shown.remove(QChar(0x200B));
  EXPECT_TRUE(shown.startsWith(u"'xxxxxxxxxx"_s)) << Latin1(shown.left(40));
  EXPECT_TRUE(shown.endsWith(u"xxxxxxxxxx' is not a valid integer value."_s)) << Latin1(shown.right(60));

  // A text too long for the screen even when wrapped: the box still ends at the screen's edges.
  SeenBoxes().clear();
  // Handed straight to the error display, because the edit box limit and the shortened quotation
  // would keep a typed count from producing a text this long.
  Application->HandleException(std::runtime_error(std::string(30000, 'x')));
  ASSERT_EQ(SeenBoxes().size(), 1u);
  EXPECT_LE(SeenBoxes().front().size.width(), testing::kScreenWidth);
  EXPECT_LE(SeenBoxes().front().size.height(), testing::kScreenHeight);

  // A short message is left as it is.
  SeenBoxes().clear();
  form_->Edit1->setText(u"zwei Wörter"_s);
  Click(form_->Button1);
  ASSERT_EQ(SeenBoxes().size(), 1u);
  // Compared without removing anything: a short message must not contain any inserted break
  // points.
  EXPECT_EQ(SeenBoxes().front().text, u"'zwei Wörter' is not a valid integer value."_s);
  EXPECT_TRUE(SeenBoxes().front().textFits);
}

// A pasted megabyte: the box keeps what fits, and the error box names the count text by its ends and its
// length, while the exception carries the whole text.
TEST_F(WindowTest, HugePastedCountIsCutToTheLimitAndShownShortened) {
  Show();
  // Far above the limit, and put in through the clipboard because pasting is the way so long a
  // text gets into the box.
  QGuiApplication::clipboard()->setText(QString(1000000, QLatin1Char('7')));
  form_->Edit1->selectAll();
  form_->Edit1->paste();
  EXPECT_EQ(form_->Edit1->text(), QString(TEdit::kLongestText, QLatin1Char('7')));
  QTest::keyClicks(form_->Edit1, "8");
  EXPECT_EQ(form_->Edit1->text().size(), TEdit::kLongestText) << "typing stops at the limit";

  std::string message;
  // Replaces the button's handler by one that looks at the exception on its way out. The real
  // handler is still called, so the run fails just as it would from a normal click.
  form_->Button1->SetOnClick([&](TObject*) {
    try {
      form_->Button1Click(form_->Button1);
    } catch (const EConvertError& error) {
      message = error.Message();
      // Passes the same exception on, so that the dispatch boundary behind the handler still shows
      // its box.
      throw;
    }
  });
  Click(form_->Button1);
  // The exception quotes the full text and has no full stop at the end; both the shortening and
  // the full stop are added for display.
  EXPECT_EQ(message, "'" + std::string(TEdit::kLongestText, '7') + "' is not a valid integer value");
  ASSERT_EQ(SeenBoxes().size(), 1u);
  // Less the zero-width spaces at which the box may wrap the run of digits.
  QString shown = SeenBoxes().front().text;
  shown.remove(QChar(0x200B));
  // The first and last kShownQuoteEnds characters stay, with three dots between them. The length
  // in brackets is that of the text the edit box kept, not of the million characters pasted.
  EXPECT_EQ(shown,
            FromAnsi("'" + std::string(kShownQuoteEnds, '7') + "..." + std::string(kShownQuoteEnds, '7') +
                     "' (32767 characters) is not a valid integer value."));
}

TEST_F(WindowTest, ErrorInANestedRunIsShownInsideTheOuterRun) {
  Show();
  AtProgress nested(form_->Label3, QStringLiteral("2000 Ziffern"), [&] {
    // The outer run has read 4000 already, so this text is seen only by the nested run, which
    // fails on it.
    form_->Edit1->setText("zwei");
    PostClick(form_->Button1);
  });
  form_->Edit1->setText("4000");
  Click(form_->Button1);
  ASSERT_EQ(SeenBoxes().size(), 1u);
  EXPECT_EQ(SeenBoxes().front().text, "'zwei' is not a valid integer value.");
  // The nested failure was caught and shown where the nested click was dispatched. It did not
  // unwind into the outer run, which reached its end.
  EXPECT_EQ(form_->Memo1->Text(), vellomar::testing::ExpectedEText(4000));
}

// The dispatch boundary catches whatever leaves a click handler, our own exceptions or not.
TEST_F(WindowTest, DispatchBoundaryShowsEveryKindOfFailure) {
  Show();
  struct Case {
    std::function<void()> raise;
    const char* boxText;
  };
  // The rows cover one of the program's exceptions, two standard ones and a thrown int, which has
  // no message at all. The display adds a full stop only where the message lacks closing
  // punctuation: broken! keeps its exclamation mark.
  const std::vector<Case> cases{
      {[] { throw EZeroDivide(); }, "Floating point division by zero."},
      {[] { throw std::bad_alloc(); }, "Out of memory."},
      {[] { throw std::runtime_error("broken!"); }, "broken!"},
      {[] { throw 42; }, "Unknown exception."},
  };
  for (const Case& c : cases) {
    // The list grows with each box, so it is emptied per case for the count of 1 to hold.
    SeenBoxes().clear();
    TObject* sender = nullptr;
    form_->Button1->SetOnClick([&](TObject* s) {
      sender = s;
      c.raise();
    });
    Click(form_->Button1);
    // The handler gets the clicked button as its sender, and the value also proves that the
    // handler ran before it threw.
    EXPECT_EQ(sender, form_->Button1);
    ASSERT_EQ(SeenBoxes().size(), 1u) << c.boxText;
    EXPECT_EQ(SeenBoxes().front().text, c.boxText);
    EXPECT_EQ(SeenBoxes().front().title, "Vellomar");
  }
}

TEST_F(WindowTest, ErrorDisplayReleasesTheMouseCapture) {
  Show();
  // Stands for a control that holds the mouse when an error strikes. With the grab still in place
  // the error box would get no clicks.
  form_->Memo1->grabMouse();
  ASSERT_EQ(QWidget::mouseGrabber(), form_->Memo1);
  Application->HandleException(EOutOfMemory());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  ASSERT_EQ(SeenBoxes().size(), 1u);
  EXPECT_EQ(SeenBoxes().front().text, "Out of memory.");
}

// ---- 8-bit text

struct AnsiRow {
  const char* name;
  QString typed;
  std::string ansi;
  QString shownAgain;
};

void PrintTo(const AnsiRow& row, std::ostream* os) {
  *os << row.name;
}

class AnsiTextTest : public WindowTest, public ::testing::WithParamInterface<AnsiRow> {};

// What the edit box gives the program for a typed text, and what the program's text shows as again.
TEST_P(AnsiTextTest, EditTextIsWindows1252) {
  const AnsiRow& row = GetParam();
  form_->Edit1->setText(row.typed);
  // Text() is the program's 8-bit view of the box, while Qt's own text() remains Unicode.
  EXPECT_EQ(form_->Edit1->Text(), row.ansi);
  EXPECT_EQ(FromAnsi(form_->Edit1->Text()), row.shownAgain);
}

// The euro sign is byte 0x80, so the control character U+0080 has no byte of its own and becomes a
// question mark like the other characters outside the code page. A character beyond 16 bits is
// stored as two surrogates but yields one question mark, and so does a surrogate standing alone.
INSTANTIATE_TEST_SUITE_P(
    CodePage, AnsiTextTest,
    ::testing::Values(AnsiRow{"UmlautAndEuro", u"ä€"_s, "\xE4\x80", u"ä€"_s},
                      AnsiRow{"QuotesDashesEllipsis", u"„x“–—…"_s, "\x84x\x93\x96\x97\x85", u"„x“–—…"_s},
                      AnsiRow{"LettersOfTheHighRange", u"ŠšŽžŒœŸƒ"_s, "\x8A\x9A\x8E\x9E\x8C\x9C\x9F\x83",
                              u"ŠšŽžŒœŸƒ"_s},
                      AnsiRow{"OutsideTheCodePage", u"Ā中\u0080"_s, "???", u"???"_s},
                      AnsiRow{"OutsideSixteenBits", u"😀7"_s, "?7", u"?7"_s},
                      AnsiRow{"LoneSurrogate", QString(QChar(0xD800)) + u"7"_s, "?7", u"?7"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiText, EveryByteSurvivesTheWayThereAndBack) {
  // Counts in an int because a char could not reach 256 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    // Built from a length and a character, so that byte 0 makes a string of one character and not
    // an empty one.
    const std::string text(1, static_cast<char>(byte));
    ASSERT_EQ(FromAnsi(text).size(), 1) << byte;
    EXPECT_EQ(ToAnsi(FromAnsi(text)), text) << byte;
  }
  EXPECT_EQ(FromAnsi("\x80\x81\x8D\x8F\x90\x9D"), u"€\u0081\u008D\u008F\u0090\u009D"_s)
      << "the five bytes the code page leaves undefined keep their codes";
}

TEST_F(WindowTest, ErrorBoxShowsTheTypedEuro) {
  Show();
  form_->Edit1->setText(u"ä€"_s);
  Click(form_->Button1);
  ASSERT_EQ(SeenBoxes().size(), 1u);
  EXPECT_EQ(SeenBoxes().front().text, u"'ä€' is not a valid integer value."_s);
}

// ---- locale

TEST_F(WindowTest, TerminationSignalPostsTheQuitRequestLikeTheCloseBox) {
  Show();
  // Saves the current handling of the signal, to compare it once the watcher is gone. Passing a
  // null action makes sigaction read without changing anything.
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  {
    // The watcher lives in a block of its own, so that its destructor has run before the handling
    // is read again. While it exists, SIGTERM does not end the test process.
    TerminationSignalWatcher watcher(*application_);
    ASSERT_EQ(raise(SIGTERM), 0);
    // The request is handled by the event loop and not inside raise(), so the test waits, in up to
    // 100 steps of 10 ms, about one second at most.
    for (int i = 0; i < 100 && !application_->Terminated(); ++i) {
      QTest::qWait(10);
    }
    EXPECT_TRUE(application_->Terminated());
    EXPECT_TRUE(form_->isVisible());
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Qt's own texts in the edit boxes' context menus follow the user's language, from Debian's Qt translations;
// a language Qt has no translation for keeps the English ones.
struct MenuLanguageRow {
  const char* locale;
  bool translated;
  // The menu entries from top to bottom, without separators, shortcut keys or mnemonic marks.
  std::vector<std::string> texts;
};

void PrintTo(const MenuLanguageRow& row, std::ostream* os) {
  *os << row.locale;
}

class MenuLanguageTest : public WindowTest, public ::testing::WithParamInterface<MenuLanguageRow> {};

TEST_P(MenuLanguageTest, ContextMenusSpeakTheLocalesLanguage) {
  const MenuLanguageRow& row = GetParam();
  // Whatever the application found for the test's own environment goes first.
  for (QTranslator* installed : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    // A translator left installed would supply its texts for the en_US row, which expects the
    // built-in English ones.
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  // The return value tells whether a translation was found for the locale, not whether the menus
  // need one.
  EXPECT_EQ(InstallQtTranslations(*QCoreApplication::instance(), QLocale(QString::fromLatin1(row.locale))),
            row.translated);
  for (QWidget* box : std::vector<QWidget*>{form_->Edit1, form_->Memo1}) {
    // createStandardContextMenu hands the menu to its caller, so the unique_ptr has to delete it.
    const std::unique_ptr<QMenu> menu(box == form_->Edit1 ? form_->Edit1->createStandardContextMenu()
                                                          : form_->Memo1->createStandardContextMenu());
    std::vector<std::string> texts;
    for (const QAction* action : menu->actions()) {
      if (!action->isSeparator()) {
        // Removes the mnemonic mark and everything from the tab on, where the shortcut stands:
        // &Undo, tab, Ctrl+Z becomes Undo.
        texts.push_back(
            action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0).toStdString());
      }
    }
    EXPECT_EQ(texts, row.texts) << box->objectName().toStdString();
  }
}

// de_AT expects the same texts as de_DE, so a regional locale has to fall back on the translation
// of its language.
INSTANTIATE_TEST_SUITE_P(
    Languages, MenuLanguageTest,
    ::testing::Values(MenuLanguageRow{"de_DE",
                                      true,
                                      {"Rückgängig", "Wiederherstellen", "Ausschneiden", "Kopieren",
                                       "Einfügen", "Löschen", "Alles auswählen"}},
                      MenuLanguageRow{"de_AT",
                                      true,
                                      {"Rückgängig", "Wiederherstellen", "Ausschneiden", "Kopieren",
                                       "Einfügen", "Löschen", "Alles auswählen"}},
                      MenuLanguageRow{
                          "en_US", false, {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"}}),
    [](const auto& info) { return std::string(info.param.locale); });

TEST_F(WindowTest, LocaleChangeRereadsTheDecimalSeparator) {
  testing::ScopedEnvironment environment;
  for (const auto& [locale, separator] : {std::pair{"de_DE.UTF-8", ','}, std::pair{"en_US.UTF-8", '.'}}) {
    // Changing the variable alone has no effect on a separator that has already been read; it is
    // the event sent to the form that makes the program read it again.
    environment.Set("LC_ALL", locale);
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(form_, &change);
    EXPECT_EQ(LocaleDecimalSeparator(), separator) << locale;
  }
  // The variables are put back before the last event, so that the separator is read from the
  // original environment and later tests in the same process do not inherit the one from en_US.
  environment.Restore();
  QEvent change(QEvent::LocaleChange);
  QApplication::sendEvent(form_, &change);
}

}  // namespace
}  // namespace vellomar
