// The main window on the screen: unscaled, centred by its outer size, maximised and minimised as asked.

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

TEST_F(WindowTest, NothingIsScaledForTheScreen) {
  Show();
  // The styles size their metrics by the logical resolution, so the application holds it at 96.
  EXPECT_EQ(form_->screen()->logicalDotsPerInch(), 96);
  // The widths below belong to the Fusion style, so under another style the test stops here
  // instead of comparing numbers that do not apply.
  ASSERT_EQ(QApplication::style()->name(), "fusion");
  EXPECT_EQ(form_->Memo1->verticalScrollBar()->width(), 14) << "Fusion's scroll bar at 96 dots per inch";
  EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize), 48);
  // A ratio of 1 means that one logical pixel is one screen pixel, so the 917 by 647 below are
  // real screen pixels.
  EXPECT_EQ(form_->devicePixelRatio(), 1.0);
  EXPECT_EQ(form_->windowHandle()->geometry().size(), QSize(917, 647));
  EXPECT_EQ(QFontMetrics(form_->font()).ascent() + QFontMetrics(form_->font()).descent(),
            QFontMetrics(form_->font()).height());
  // pixelSize() is -1 for a font set in points. A positive value shows that the application font
  // is given in pixels and does not grow with the resolution.
  EXPECT_GT(QApplication::font().pixelSize(), 0);
  EXPECT_EQ(form_->Memo1->font().pixelSize(), 12);
}

// ---- placement

struct PlacementRow {
  const char* name;
  QRect screen;
  // The size with the window manager's frame, larger than the client area of 917 by 647.
  QSize outer;
  QPoint expected;
};

void PrintTo(const PlacementRow& row, std::ostream* os) {
  *os << row.name << ": screen " << row.screen.x() << "," << row.screen.y() << " " << row.screen.width()
      << "x" << row.screen.height() << ", outer " << row.outer.width() << "x" << row.outer.height()
      << ", expected " << row.expected.x() << "," << row.expected.y();
}

// The position is computed from two sizes alone, so these rows need no window.
class PlacementTest : public ::testing::TestWithParam<PlacementRow> {};

TEST_P(PlacementTest, CentresByOuterSizeNeverNegative) {
  const PlacementRow& row = GetParam();
  EXPECT_EQ(CenteredPosition(row.screen, row.outer), row.expected);
}

// Half the space left over on each axis: (1920 - 920) / 2 = 500 and (1080 - 680) / 2 = 200. An odd
// rest loses its half pixel, 361 / 2 = 180. On an 800 wide screen the half would be -60 and
// becomes 0, which keeps the title bar's left end in view. A screen that starts at 1920 adds its
// origin: 1920 + 180 = 2100.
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
  // Without a frame the outer and inner sizes would be equal, and the next check could not tell
  // which of them was used for centring.
  ASSERT_GT(frame.width(), form_->width()) << "the test screen gives windows a frame";
  EXPECT_EQ(frame.topLeft(),
            CenteredPosition(QRect(0, 0, testing::kScreenWidth, testing::kScreenHeight), frame.size()));
}

// The fixture's Show() is not used here because it takes the start-up command, while this test
// passes its own.
TEST_F(WindowTest, ShowCommandsThreeAndSevenMaximiseAndMinimise) {
  form_->ShowWithCommand(3);
  EXPECT_TRUE(form_->windowState().testFlag(Qt::WindowMaximized));
  EXPECT_TRUE(form_->isVisible());
  // The controls keep their stored places and sizes in the maximised window; they neither stretch
  // nor move with it.
  EXPECT_EQ(form_->Button1->geometry(), QRect(216, 20, 161, 25));
  EXPECT_EQ(form_->Memo1->geometry(), QRect(16, 56, 881, 569));
  form_->hide();
  // The maximised state is cleared while the window is hidden, so that the minimise command below
  // starts from a normal window.
  form_->setWindowState(Qt::WindowNoState);

  form_->ShowWithCommand(7);
  EXPECT_TRUE(form_->isMinimized());
  form_->showNormal();
  // The window manager restores a window in its own time, so the state is read only after the
  // window is exposed again.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form_));
  EXPECT_FALSE(form_->isMinimized());
}

}  // namespace
}  // namespace vellomar
