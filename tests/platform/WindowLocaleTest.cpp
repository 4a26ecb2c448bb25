// The window's 8-bit text, the termination signals and the user's locale.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTranslator>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "platform/AnsiText.h"
#include "platform/Application.h"
#include "platform/QtTranslations.h"
#include "platform/TButton.h"
#include "platform/TEdit.h"
#include "platform/TForm.h"
#include "platform/TLabel.h"
#include "platform/TMemo.h"
#include "platform/TerminationSignal.h"
#include "runtime/DecimalSeparator.h"
#include "runtime/ErrorBoxText.h"
#include "runtime/Exceptions.h"
#include "tests/platform/WidgetTestSupport.h"
#include "tests/platform/WindowFixture.h"
#include "tests/support/ScopedEnvironment.h"

namespace vellomar {
namespace {

using vellomar::testing::SeenBoxes;
using namespace Qt::Literals::StringLiterals;
using WindowTest = vellomar::testing::WindowFixture;

// ---- 8-bit text

struct AnsiRow {
  const char* name;
  // Unicode text as a user would enter it, before any conversion.
  QString typed;
  std::string ansi;
  // Equal to the typed text where the code page has all its characters; elsewhere it holds the
  // question marks that replaced them.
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
  // Text() gives the 8-bit string the program works with, while text() is Qt's own Unicode
  // accessor. The next line sends the bytes back through FromAnsi.
  EXPECT_EQ(form_->Edit1->Text(), row.ansi);
  EXPECT_EQ(FromAnsi(form_->Edit1->Text()), row.shownAgain);
}

// The euro sign, U+20AC, becomes byte 80, so the character U+0080 has no byte left and turns into
// a question mark. The emoji takes two UTF-16 units but gives one question mark, as a surrogate
// pair is converted as one character. A surrogate without its partner also gives one, and the 7
// after it is kept.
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
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    // The count-and-character constructor keeps byte 0 as a string of length one; a C string would
    // end there and be empty.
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
  // SetUp() empties the list of boxes, so the one entry comes from this click. It is there as soon
  // as the click returns.
  ASSERT_EQ(SeenBoxes().size(), 1u);
  // The typed text has gone to bytes and back on its way into the message. Read as Latin-1, byte
  // 80 would show as a control character and not as the euro sign.
  EXPECT_EQ(SeenBoxes().front().text, u"'ä€' is not a valid integer value."_s);
}

// ---- locale

TEST_F(WindowTest, TerminationSignalPostsTheQuitRequestLikeTheCloseBox) {
  Show();
  struct sigaction before {};
  // With a null new action, sigaction only reads the present handler and changes nothing.
  sigaction(SIGTERM, nullptr, &before);
  {
    // The watcher has to exist before the signal is raised, since the default action of SIGTERM
    // ends the process. Its block closes before the handler is read again, so the comparison at
    // the end sees what its destructor leaves.
    TerminationSignalWatcher watcher(*application_);
    ASSERT_EQ(raise(SIGTERM), 0);
    // Waits up to about a second, 100 times 10 ms, and stops early once the flag is set. qWait
    // runs the event loop, without which a posted request would not be handled.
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
    // A translator left installed would go on supplying its texts, and the en_US row would then
    // not see the English ones. findChildren returns a list of its own, so deleting inside the
    // loop does not disturb it.
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  EXPECT_EQ(InstallQtTranslations(*QCoreApplication::instance(), QLocale(QString::fromLatin1(row.locale))),
            row.translated);
  for (QWidget* box : std::vector<QWidget*>{form_->Edit1, form_->Memo1}) {
    // Qt hands the new menu to the caller, so the unique_ptr has to delete it. The two box classes
    // share no base with this method, hence the two calls.
    const std::unique_ptr<QMenu> menu(box == form_->Edit1 ? form_->Edit1->createStandardContextMenu()
                                                          : form_->Memo1->createStandardContextMenu());
    std::vector<std::string> texts;
    for (const QAction* action : menu->actions()) {
      if (!action->isSeparator()) {
        // An action text can look like "&Undo\tCtrl+Z". Removing the ampersand and keeping the
        // part before the tab leaves "Undo", so mnemonics and shortcuts do not matter to the
        // comparison.
        texts.push_back(
            action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0).toStdString());
      }
    }
    EXPECT_EQ(texts, row.texts) << box->objectName().toStdString();
  }
}

// The Austrian row expects the same German texts as de_DE. For en_US the install reports false and
// Qt's built-in texts stay.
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
    // LC_ALL takes precedence over LANG and the single LC_ variables, so the test does not depend
    // on how the machine sets those.
    environment.Set("LC_ALL", locale);
    QEvent change(QEvent::LocaleChange);
    // Changing the environment is not enough; the separator is read again when the form gets this
    // event. sendEvent handles it before the next line checks the result.
    QApplication::sendEvent(form_, &change);
    EXPECT_EQ(LocaleDecimalSeparator(), separator) << locale;
  }
  // The old environment must be back before the second event goes out, so that the separator read
  // last is the original one and later tests in the process do not inherit this one's.
  environment.Restore();
  QEvent change(QEvent::LocaleChange);
  QApplication::sendEvent(form_, &change);
}

}  // namespace
}  // namespace vellomar
