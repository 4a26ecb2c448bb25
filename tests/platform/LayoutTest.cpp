/*
 * Feeds damaged layouts to TApplication::CreateForm and checks the exception's class and message,
 * and that no form is left behind. Each table row but the one without a file holds a function that
 * turns the real layout into a broken one; the test writes the result to a temporary directory and
 * loads the form from there. A last test runs the whole start-up with a path that does not exist
 * and compares standard error with the message box that was recorded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/Startup.h"
#include "platform/Application.h"
#include "runtime/Exceptions.h"
#include "tests/platform/WidgetTestSupport.h"
#include "ui/window/TForm1.h"

namespace vellomar {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using vellomar::testing::SeenBoxes;

// The real layout with one change each, made when the test runs so that every change of the layout is
// tested against all of them. An edit whose anchor text is missing fails the test instead of quietly
// testing the real layout.
QByteArray RealLayout() {
  QFile file(TForm1::kLayoutResource);
  if (!file.open(QIODevice::ReadOnly)) {
    // Thrown because GoogleTest's fatal assertions need a function that returns void. The edits
    // run outside the test's try block, so GoogleTest reports the exception as a failure.
    throw std::runtime_error("the program's layout is not in the resources");
  }
  return file.readAll();
}

// Gives the first match at or after from, so the position of one anchor can be the start of the
// search for the next.
qsizetype Find(const QByteArray& layout, const char* anchor, qsizetype from = 0) {
  const qsizetype at = layout.indexOf(anchor, from);
  if (at < 0) {
    throw std::runtime_error(std::string("the layout no longer holds ") + anchor);
  }
  return at;
}

QByteArray Replace(QByteArray layout, const char* from, const char* to) {
  const qsizetype at = Find(layout, from);
  // Changes the first match alone; QByteArray's replace of one text by another would change all of
  // them.
  return layout.replace(at, qsizetype(std::strlen(from)), to);
}

// The element of the widget named by its opening tag, through its closing tag.
QByteArray WidgetElement(const QByteArray& layout, const char* openingTag) {
  const qsizetype begin = Find(layout, openingTag);
  const char* closing = "</widget>\n";
  // The first closing tag ends the element, so this fits only a widget with no widget inside it.
  // The line break counts as part of it, so removing or doubling the element leaves whole lines.
  const qsizetype end = Find(layout, closing, begin) + qsizetype(std::strlen(closing));
  return layout.mid(begin, end - begin);
}

constexpr const char* kLabel3 = "<widget class=\"TLabel\" name=\"Label3\">";

struct BadLayoutRow {
  // Also the layout's file name and the end of the test's name, so it may hold only letters,
  // digits and underscores.
  const char* name;
  std::function<QByteArray(const QByteArray&)> edit;  // nullptr: no layout file at all
  const char* className;
  const char* message;  // "%s" stands for the layout's path
};

void PrintTo(const BadLayoutRow& row, std::ostream* os) {
  *os << row.name << " -> " << row.className << " \"" << row.message << "\"";
}

class BadLayoutTest : public ::testing::TestWithParam<BadLayoutRow> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(directory_.isValid());
    application_ = std::make_unique<TApplication>();
    Application = application_.get();
  }
  void TearDown() override {
    // Cleared before the object is destroyed, so that the global never points at a dead
    // application.
    Application = nullptr;
    application_.reset();
  }
  QTemporaryDir directory_;
  std::unique_ptr<TApplication> application_;
};

TEST_P(BadLayoutTest, FailsTheFormsCreationAndLeavesTheReferenceEmpty) {
  const BadLayoutRow& row = GetParam();
  const QString path = directory_.filePath(QString::fromLatin1(row.name) + QStringLiteral(".ui"));
  // Without an edit nothing is written, and path names a file that does not exist.
  if (row.edit) {
    const QByteArray layout = row.edit(RealLayout());
    // An edit that changes nothing would load well and fail further down with a misleading reason.
    ASSERT_NE(layout, RealLayout());
    // The file lives only in this block: its destructor flushes and closes it before CreateForm
    // reads the path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(layout), layout.size());
  }
  std::string message = row.message;
  if (const auto at = message.find("%s"); at != std::string::npos) {
    message.replace(at, 2, path.toStdString());
  }
  TForm1* reference = nullptr;
  try {
    application_->CreateForm(reference, path);
    FAIL() << "the layout " << row.name << " was accepted";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.ClassName(), row.className);
    EXPECT_THAT(error.Message(), HasSubstr(message));
  }
  EXPECT_EQ(reference, nullptr);
  EXPECT_EQ(application_->MainForm(), nullptr);
}

// Truncated keeps 60 bytes from the start of Label3's opening tag. The tag is 37 bytes long, so
// the text stops 23 bytes behind it, with the enclosing elements still open.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BadLayoutTest,
    ::testing::Values(BadLayoutRow{"Missing", nullptr, "EResNotFound", "Resource %s not found"},
                      BadLayoutRow{
                          "Truncated",
                          [](const QByteArray& layout) { return layout.left(Find(layout, kLabel3) + 60); },
                          "EReadError", "Error reading %s"},
                      BadLayoutRow{"UnknownClass",
                                   [](const QByteArray& layout) {
                                     return Replace(layout, "class=\"TEdit\" name=\"Edit1\"",
                                                    "class=\"TEditX\" name=\"Edit1\"");
                                   },
                                   "EReadError", "class TEditX Edit1 not found"},
                      BadLayoutRow{"MissingControl",
                                   [](const QByteArray& layout) {
                                     // replace works in place, so it is given a copy of the const
                                     // layout.
                                     return QByteArray(layout).replace(WidgetElement(layout, kLabel3), "");
                                   },
                                   "EReadError", "control Label3 not found"},
                      BadLayoutRow{"DuplicateControl",
                                   [](const QByteArray& layout) {
                                     // Two equal elements side by side are still well-formed XML,
                                     // so what fails is the repeated name, not the parsing.
                                     const QByteArray label = WidgetElement(layout, kLabel3);
                                     return QByteArray(layout).replace(label, label + label);
                                   },
                                   "EReadError", "control Label3 found more than once"},
                      BadLayoutRow{"UnknownHandler",
                                   [](const QByteArray& layout) {
                                     return Replace(layout, "<string>Button1Click</string>",
                                                    "<string>Button2Click</string>");
                                   },
                                   "EReadError", "Button1.OnClick: invalid property value Button2Click"},
                      BadLayoutRow{"UnknownProperty",
                                   [](const QByteArray& layout) {
                                     // The search starts at Memo1 because other widgets may have a
                                     // FontHeight too, and the message expected below names Memo1.
                                     const qsizetype at = Find(layout, "<property name=\"FontHeight\">",
                                                               Find(layout, "name=\"Memo1\""));
                                     // 28 is the length of the opening tag being replaced. The
                                     // swapped letters in the new name are the point of the row,
                                     // so they must stay.
                                     return QByteArray(layout).replace(at, 28,
                                                                       "<property name=\"FontHeigth\">");
                                   },
                                   "EReadError", "Memo1.FontHeigth: property does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole start-up with a layout that is not there: the report on standard error and in the box, exit 1.
TEST(StartupTest, MissingLayoutIsReportedAndEndsWithExitCodeOne) {
  // The list outlives a single test, so boxes from earlier ones would spoil the count below.
  SeenBoxes().clear();
  ::testing::internal::CaptureStderr();
  const int exitCode = RunVellomar(QStringLiteral(":/no/TForm1.ui"));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(Form1, nullptr);
  // The pattern has to match the whole output, so both ends let other lines through. The address
  // differs between runs, and only its form of 16 digits is checked.
  EXPECT_THAT(errors, MatchesRegex("(.|\n)*Exception EResNotFound in module [^ ]+ at [0-9A-F]{16}\\.\n"
                                   "Resource :/no/TForm1\\.ui not found\\.\n(.|\n)*"));
  ASSERT_EQ(SeenBoxes().size(), 1u);
  EXPECT_EQ(SeenBoxes().front().title, "Application Error");
  EXPECT_EQ(SeenBoxes().front().icon, QMessageBox::Critical);
  EXPECT_EQ(SeenBoxes().front().buttonCount, 1);
  // The box's text must appear word for word in what went to standard error.
  EXPECT_THAT(errors, HasSubstr(SeenBoxes().front().text.toStdString()));
  EXPECT_THAT(SeenBoxes().front().text.toStdString(), StartsWith("Exception EResNotFound in module "));
}

}  // namespace
}  // namespace vellomar
