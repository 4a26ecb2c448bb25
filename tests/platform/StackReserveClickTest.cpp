#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include "app/Startup.h"
#include "platform/Application.h"
#include "platform/ProcessStartup.h"
#include "platform/TButton.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "platform/TLabel.h"
#include "platform/TMemo.h"
#include "runtime/Exceptions.h"
#include "tests/platform/WidgetTestSupport.h"
#include "tests/platform/WindowFixture.h"
#include "tests/support/ReferenceDigits.h"
#include "ui/window/TForm1.h"

namespace vellomar {
namespace {

using StackReserveTest = testing::WindowFixture;

// Input as the window system delivers it: to the window, so that Qt finds the control under the pointer and
// drops the click while a modal box blocks the window.
void PostClickToWindow(TButton* button) {
  QWindow* window = button->window()->windowHandle();
  const QPointF at = button->mapTo(button->window(), button->rect().center());
  const QPointF global = button->mapToGlobal(button->rect().center());
  QCoreApplication::postEvent(
      window, new QMouseEvent(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, {}));
  QCoreApplication::postEvent(
      window, new QMouseEvent(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton, {}));
}

// Every run clicks the button again before it lets messages run, so each click nests one level deeper, as
// a queue of clicks or a held Enter key makes them nest, until the stack check refuses one.
TEST_F(StackReserveTest, NestedClicksAreRefusedBeforeTheStackRunsOutAndEveryStartedRunFinishes) {
  Show();
  form_->Edit1->setText("100");
  int started = 0;
  int finished = 0;
  int depth = 0;
  int deepest = 0;
  QObject::connect(form_->Label3, &TLabel::CaptionChanged, [&](const QString& caption) {
    if (caption.isEmpty()) {
      ++started;
      deepest = std::max(deepest, ++depth);
      PostClickToWindow(form_->Button1);
    }
  });
  QObject::connect(form_->Label2, &TLabel::CaptionChanged, [&] {
    ++finished;
    --depth;
    EXPECT_EQ(form_->Memo1->Text(), ::vellomar::testing::ExpectedEText(100)) << "run at depth " << depth + 1;
  });
  form_->Button1->Click();
  QCoreApplication::processEvents();
  std::cout << "nesting depth reached: " << deepest << "\n";

  EXPECT_EQ(finished, started);
  // An 8 MB stack holds thousands of levels; far fewer would mean that the reserve is misread.
  EXPECT_GT(deepest, 500);
  ASSERT_EQ(testing::SeenBoxes().size(), 1u);
  EXPECT_EQ(testing::SeenBoxes().front().text, "Stack overflow.");
  EXPECT_EQ(testing::SeenBoxes().front().title, "Vellomar");
}

}  // namespace
}  // namespace vellomar
