/*
 * Runs the deepest known paths of the window and measures the stack each one uses, to check that
 * the reserve a click demands is large enough. A table row pairs a name with a body that works on
 * the shown main window. The parametrised test runs that body inside testing::DeepestStackUse,
 * prints the figure and holds it against two constants of TButton. The large inputs come from two
 * helpers, one for mixed scripts and one for a million digits.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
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
#include "tests/support/StackUse.h"
#include "ui/window/TForm1.h"

namespace vellomar {
namespace {

// The main window as the program makes it, shown.
class StackReserveTest : public testing::WindowFixture {
 protected:
  void SetUp() override {
    // The fixture's own set-up has to come first. Showing the window here, ahead of the test body,
    // keeps it out of the measured stack use.
    WindowFixture::SetUp();
    Show();
  }
};

// Paragraphs of Latin, Hebrew and Arabic words with digits: Qt's bidirectional analysis of such text is
// the deepest path found.
QString MixedScriptText(int words) {
  QString text;
  // The script changes with every word: for words = 4 the text is a Latin word and 0, a Hebrew
  // word and 1, an Arabic word and 2, then Latin again and 3. A blank follows each word and each
  // number. With words = 0 the text is empty.
  for (int i = 0; i < words; ++i) {
    text += QString::fromUtf8(i % 3 == 0   ? "abc "
                              : i % 3 == 1 ? "\u05d0\u05d1\u05d2 "
                                           : "\u0627\u0644\u0639 ");
    text += QString::number(i);
    text += QLatin1Char(' ');
  }
  return text;
}

// What a run that has started may still do below the click that started it, or what the error box of a
// refused click does there: typing, pasting and setting texts, each repainted.
struct DeepPathRow {
  // Also becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // All that this does counts towards the measured use, the preparation of its texts included.
  std::function<void(TForm1& form)> body;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages;
// without it the row would appear as raw bytes.
void PrintTo(const DeepPathRow& row, std::ostream* os) {
  *os << row.name;
}

// WithParamInterface adds only GetParam(). TestWithParam would bring in a second ::testing::Test
// base beside the fixture's.
class DeepPathTest : public StackReserveTest, public ::testing::WithParamInterface<DeepPathRow> {};

TEST_P(DeepPathTest, StaysWellWithinTheClickReserve) {
  const std::size_t used = testing::DeepestStackUse([this] { GetParam().body(*form_); });
  std::cout << GetParam().name << ": " << used / 1024 << " KB of stack\n";
  // The use is multiplied rather than the reserve divided, so no rounding loosens the bound. A
  // path of 100 KB needs a kStackReserve of at least 400 KB and a kSmallestStackReserve of at
  // least 200 KB.
  EXPECT_LE(4 * used, TButton::kStackReserve) << used << " bytes";
  // A small stack gives the smallest reserve, which still holds the path twice.
  EXPECT_LE(2 * used, TButton::kSmallestStackReserve) << used << " bytes";
}

// A named function, not a lambda: GCC tries to evaluate a lambda that initialises a static at compile time,
// and this loop cost it 3 s of every compile before giving up.
std::string MakeMillionDigits() {
  // The text begins "2,0742": i = 0 to 3 give 0, 7, 14 and 22, of which the last digit is kept. It
  // is 1000002 characters long and the same in every run.
  std::string digits = "2,";
  for (std::size_t i = 0; i < 1000000; ++i) {
    digits += static_cast<char>('0' + (i * 7 + i / 3) % 10);
  }
  return digits;
}

// Built at the first call and kept until the program ends, so the rows share one copy and the
// reference stays valid.
const std::string& MillionDigits() {
  static const std::string text = MakeMillionDigits();
  return text;
}

INSTANTIATE_TEST_SUITE_P(Paths, DeepPathTest,
                         ::testing::Values(DeepPathRow{"MillionDigitResult",
                                                       [](TForm1& form) {
                                                         form.SetMemo1Text(MillionDigits());
                                                         // repaint() paints before it returns, so the
                                                         // painting falls inside the measured body; update()
                                                         // would only ask for it later.
                                                         form.repaint();
                                                       }},
                                           DeepPathRow{"KeystrokeInAMillionDigits",
                                                       [](TForm1& form) {
                                                         form.SetMemo1Text(MillionDigits());
                                                         form.Memo1->setFocus();
                                                         // keyClick hands the press and the release straight
                                                         // to the widget, so the key is handled before the
                                                         // next line.
                                                         QTest::keyClick(form.Memo1, Qt::Key_7);
                                                         form.repaint();
                                                       }},
                                           DeepPathRow{"MixedScriptsTypedIntoTheResultBox",
                                                       [](TForm1& form) {
                                                         form.Memo1->setPlainText(MixedScriptText(20000));
                                                         form.Memo1->setFocus();
                                                         QTest::keyClick(form.Memo1, Qt::Key_7);
                                                         form.repaint();
                                                       }},
                                           DeepPathRow{"MixedScriptsInTheEditBox",
                                                       [](TForm1& form) {
                                                         // 2000 words make 16890 characters: 8000 for words
                                                         // and their blanks, 6890 digits and 2000 blanks
                                                         // after the numbers. That stays below the 32767 at
                                                         // which this box cuts a paste.
                                                         form.Edit1->setText(MixedScriptText(2000));
                                                         form.repaint();
                                                       }},
                                           DeepPathRow{"MillionCharactersPastedIntoTheResultBox",
                                                       [](TForm1& form) {
                                                         QGuiApplication::clipboard()->setText(
                                                             QString::fromLatin1(MillionDigits()));
                                                         form.Memo1->setFocus();
                                                         form.Memo1->paste();
                                                         form.repaint();
                                                       }},
                                           DeepPathRow{"MillionCharactersPastedIntoTheEditBox",
                                                       [](TForm1& form) {
                                                         QGuiApplication::clipboard()->setText(
                                                             QString::fromLatin1(MillionDigits()));
                                                         form.Edit1->setFocus();
                                                         // With everything selected the paste replaces the
                                                         // old text, so the box fills up to its limit from
                                                         // the pasted characters alone.
                                                         form.Edit1->selectAll();
                                                         form.Edit1->paste();
                                                         form.repaint();
                                                       }},
                                           DeepPathRow{"ErrorBoxOverAWindowToRepaint",
                                                       [](TForm1& form) {
                                                         form.Memo1->setPlainText(MixedScriptText(20000));
                                                         // Leaves a repaint pending, which the error box's
                                                         // own event loop then handles, so the mixed text is
                                                         // painted below the box's frames. The message box
                                                         // closer presses OK, which lets HandleException
                                                         // return.
                                                         form.update();
                                                         Application->HandleException(EStackOverflow());
                                                       }},
                                           DeepPathRow{"ErrorBoxForAMillionCharacterCount",
                                                       [](TForm1& form) {
                                                         form.update();
                                                         // The exception carries all of the million digits,
                                                         // so whatever the error display does to shorten them
                                                         // is measured too.
                                                         Application->HandleException(
                                                             EConvertError("'" + MillionDigits() +
                                                                           "' is not a valid integer value"));
                                                       }},
                                           DeepPathRow{"RunOverAWindowToRepaint",
                                                       [](TForm1& form) {
                                                         form.Memo1->setPlainText(MixedScriptText(20000));
                                                         form.Edit1->setText("2000");
                                                         // The repaint is still pending when the click starts
                                                         // the run, so it can be handled below the run's
                                                         // frames once the run lets messages through. The
                                                         // repaint() after the click paints the result.
                                                         form.update();
                                                         form.Button1->Click();
                                                         form.repaint();
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellomar
