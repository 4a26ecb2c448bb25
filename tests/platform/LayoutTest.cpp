#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>

#include "app/Startup.h"
#include "platform/Application.h"
#include "tests/platform/WidgetTestSupport.h"
#include "ui/TForm1.h"

namespace vellomar {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using vellomar::testing::SeenBoxes;

struct BadLayoutRow {
  const char* name;
  const char* resource;
  const char* className;
  const char* message;
};

void PrintTo(const BadLayoutRow& row, std::ostream* os) {
  *os << row.resource << " -> " << row.className << " \"" << row.message << "\"";
}

class BadLayoutTest : public ::testing::TestWithParam<BadLayoutRow> {
 protected:
  void SetUp() override {
    application_ = std::make_unique<TApplication>();
    Application = application_.get();
  }
  void TearDown() override {
    Application = nullptr;
    application_.reset();
  }
  std::unique_ptr<TApplication> application_;
};

TEST_P(BadLayoutTest, FailsTheFormsCreationAndLeavesTheReferenceEmpty) {
  const BadLayoutRow& row = GetParam();
  TForm1* reference = nullptr;
  try {
    application_->CreateForm(reference, QString::fromLatin1(row.resource));
    FAIL() << "the layout " << row.resource << " was accepted";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.ClassName(), row.className);
    EXPECT_THAT(error.Message(), HasSubstr(row.message));
  }
  EXPECT_EQ(reference, nullptr);
  EXPECT_EQ(application_->MainForm(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BadLayoutTest,
    ::testing::Values(BadLayoutRow{"Missing", ":/no/such/layout.ui", "EResNotFound",
                                   "Resource :/no/such/layout.ui not found"},
                      BadLayoutRow{"Truncated", ":/layouts/Truncated.ui", "EReadError",
                                   "Error reading :/layouts/Truncated.ui"},
                      BadLayoutRow{"UnknownClass", ":/layouts/UnknownClass.ui", "EReadError",
                                   "class TEditX Edit1 not found"},
                      BadLayoutRow{"MissingControl", ":/layouts/MissingControl.ui", "EReadError",
                                   "control Label3 not found"},
                      BadLayoutRow{"DuplicateControl", ":/layouts/DuplicateControl.ui", "EReadError",
                                   "control Label3 found more than once"},
                      BadLayoutRow{"UnknownHandler", ":/layouts/UnknownHandler.ui", "EReadError",
                                   "Button1.OnClick: invalid property value Button2Click"},
                      BadLayoutRow{"UnknownProperty", ":/layouts/UnknownProperty.ui", "EReadError",
                                   "Memo1.FontHeigth: property does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole start-up with a layout that is not there: the report on standard error and in the box, exit 1.
TEST(StartupTest, MissingLayoutIsReportedAndEndsWithExitCodeOne) {
  SeenBoxes().clear();
  ::testing::internal::CaptureStderr();
  const int exitCode = RunVellomar(QStringLiteral(":/no/TForm1.ui"));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(Form1, nullptr);
  EXPECT_THAT(errors, MatchesRegex("(.|\n)*Exception EResNotFound in module [^ ]+ at [0-9A-F]{16}\\.\n"
                                   "Resource :/no/TForm1\\.ui not found\\.\n(.|\n)*"));
  ASSERT_EQ(SeenBoxes().size(), 1u);
  EXPECT_EQ(SeenBoxes().front().title, "Application Error");
  EXPECT_EQ(SeenBoxes().front().icon, QMessageBox::Critical);
  EXPECT_EQ(SeenBoxes().front().buttonCount, 1);
  EXPECT_THAT(errors, HasSubstr(SeenBoxes().front().text.toStdString()));
  EXPECT_THAT(SeenBoxes().front().text.toStdString(), StartsWith("Exception EResNotFound in module "));
}

}  // namespace
}  // namespace vellomar
