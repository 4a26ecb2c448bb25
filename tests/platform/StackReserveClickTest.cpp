#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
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
#include "runtime/StackRoom.h"
#include "tests/platform/WidgetTestSupport.h"
#include "tests/platform/WindowFixture.h"
#include "tests/support/ReferenceDigits.h"
#include "ui/window/TForm1.h"

namespace vellomar {
namespace {

using StackReserveTest = testing::WindowFixture;
// Thousands of nested runs, each repainting the window: 0.5-0.7 s alone, about a second beside other tests.
using StackReserveClickSlow = testing::WindowFixture;

constexpr std::size_t kFrameBytes = 4096;

// Recurses with 4 KB frames until less than room bytes of stack are left, then runs body there.
// Uninstrumented, so that its frames lie on the thread's own stack even where AddressSanitizer moves
// locals to its fake stack.
__attribute__((noinline, no_sanitize("address"))) void WithRoomBelow(std::size_t room,
                                                                     const std::function<void()>& body) {
  volatile unsigned char frame[kFrameBytes];
  std::memset(const_cast<unsigned char*>(frame), 0, sizeof frame);
  if (StackRoom() < room) {
    body();
  } else {
    WithRoomBelow(room, body);
  }
  frame[0] = frame[kFrameBytes - 1];
}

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

// The check of every click, without the nesting that reaches it: with less room than the reserve the click
// runs nothing and says so in a box (which the reserve holds); with a little more, it runs.
TEST_F(StackReserveTest, AClickWithLessRoomThanTheReserveRunsNothingAndSaysStackOverflow) {
  Show();
  form_->Edit1->setText("100");
  const std::size_t reserve = TButton::StackReserveFor(StackSize());
  WithRoomBelow(reserve, [this] { form_->Button1->Click(); });
  EXPECT_EQ(form_->Memo1->Text(), "");
  ASSERT_EQ(testing::SeenBoxes().size(), 1u);
  EXPECT_EQ(testing::SeenBoxes().front().text, "Stack overflow.");

  WithRoomBelow(reserve + 16 * kFrameBytes, [this] { form_->Button1->Click(); });
  EXPECT_EQ(form_->Memo1->Text(), ::vellomar::testing::ExpectedEText(100));
  EXPECT_EQ(testing::SeenBoxes().size(), 1u);
}

// Every run clicks the button again before it lets messages run, so each click nests one level deeper, as
// a queue of clicks or a held Enter key makes them nest, until the stack check refuses one.
TEST_F(StackReserveClickSlow, NestedClicksAreRefusedBeforeTheStackRunsOutAndEveryStartedRunFinishes) {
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
