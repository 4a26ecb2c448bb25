#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "app/Startup.h"
#include "platform/Application.h"
#include "platform/ProcessStartup.h"
#include "platform/TButton.h"
#include "tests/platform/WidgetTestSupport.h"
#include "ui/window/TForm1.h"

namespace vellomar::testing {

// A fresh application with the main window made as the program makes it; Show() shows it as the program
// does, with the start-up show command.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SeenBoxes().clear();
    application_ = std::make_unique<TApplication>();
    Application = application_.get();
    ConfigureApplication(*application_);
    application_->CreateForm(Form1);
    form_ = Form1;
  }

  void TearDown() override {
    application_->DestroyComponents();
    Application = nullptr;
    application_.reset();
  }

  void Show() {
    form_->ShowWithCommand(StartupShowCommand());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
  }

  static void Click(TButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  std::unique_ptr<TApplication> application_;
  TForm1* form_ = nullptr;
};

}  // namespace vellomar::testing
