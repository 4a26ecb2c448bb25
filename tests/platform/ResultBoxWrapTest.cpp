// The result box's line wrapping, against Qt's own layout of the same text in the same font.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextLayout>

#include <ostream>
#include <string>
#include <vector>

#include "platform/LineWrap.h"
#include "platform/TMemo.h"
#include "tests/platform/WindowFixture.h"
#include "tests/support/ReferenceDigits.h"

namespace vellomar {
namespace {

using ::testing::ElementsAreArray;

// Where Qt's layout starts each line of text wrapped at width in the given mode.
std::vector<qsizetype> QtLineStarts(const QString& text, qreal width, const QFont& font,
                                    QTextOption::WrapMode mode) {
  std::vector<qsizetype> starts;
  qsizetype paragraph = 0;
  for (const QString& part : text.split(u'\n')) {
    QTextLayout layout(part, font);
    QTextOption option;
    option.setWrapMode(mode);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      starts.push_back(paragraph + line.textStart());
    }
    layout.endLayout();
    paragraph += part.size() + 1;
  }
  return starts;
}

// Texts with blanks against Qt's wrapping at word boundaries; a run of digits against its wrapping anywhere,
// as Qt's box was set to wrap such a run (Qt's word wrapping would also break after the comma of "2,").
struct WrapRow {
  const char* name;
  QString text;
  qreal width;
  QTextOption::WrapMode mode = QTextOption::WrapAtWordBoundaryOrAnywhere;
};

void PrintTo(const WrapRow& row, std::ostream* os) {
  *os << row.name << " at " << row.width << " px";
}

// Fonts need the application; the window's own is made, as everywhere in these tests.
class LineWrapTest : public testing::WindowFixture, public ::testing::WithParamInterface<WrapRow> {};

TEST_P(LineWrapTest, BreaksWhereQtsOwnLayoutBreaks) {
  const WrapRow& row = GetParam();
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(12);
  font.setKerning(false);
  CharAdvances advances(font);
  EXPECT_THAT(WrapLines(row.text, row.width, advances),
              ElementsAreArray(QtLineStarts(row.text, row.width, font, row.mode)))
      << "text: " << row.text.left(200).toStdString();
}

QString Repeated(const QString& piece, int times) {
  QString text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineWrapTest,
    ::testing::Values(
        WrapRow{"Empty", QString(), 300.5}, WrapRow{"OneWord", QStringLiteral("Berechnung"), 300.5},
        WrapRow{"Words", Repeated(QStringLiteral("Wort "), 80), 300.5},
        WrapRow{"WordsOfManyLengths", Repeated(QStringLiteral("a bb ccc dddd eeeee ffffff "), 20), 97.5},
        WrapRow{"Digits", QString::fromLatin1(testing::ExpectedEText(5000)), 857.5,
                QTextOption::WrapAnywhere},
        WrapRow{"DigitsNarrow", QString::fromLatin1(testing::ExpectedEText(500)), 20.5,
                QTextOption::WrapAnywhere},
        WrapRow{"WordLongerThanTheLine", QStringLiteral("ab ") + QString(300, u'7') + QStringLiteral(" cd"),
                300.5},
        WrapRow{"BlanksHangAtTheEnd", QStringLiteral("Wort") + QString(200, u' ') + QStringLiteral("Wort"),
                60.5},
        WrapRow{"Paragraphs", QStringLiteral("ab\n\ncd ef\n") + Repeated(QStringLiteral("Wort "), 40) + u'\n',
                120.5},
        WrapRow{"WordsAndDigitRuns", Repeated(QStringLiteral("Wort ") + QString(400, u'7') + u' ', 5), 300.5},
        WrapRow{"Tabs", Repeated(QStringLiteral("a\tbb\t\tccc "), 30), 300.5},
        WrapRow{"Umlauts", Repeated(QStringLiteral("Größe äußerst übel "), 15), 200.5}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines of blanks that hang, or of marks that take no width, would never reach the edge; they still end
// after kLongestLine characters, so that no painted line is long.
TEST_F(LineWrapTest, KeepsEveryLineShortEnoughToLayOut) {
  CharAdvances advances(form_->Memo1->font());
  for (const QString& text : {QString(10000, u' '), QStringLiteral("e") + QString(10000, QChar(0x0301)),
                              QStringLiteral("ab ") + QString(9000, u' ') + QStringLiteral("cd")}) {
    const std::vector<qsizetype> starts = WrapLines(text, 300.5, advances);
    ASSERT_GT(starts.size(), 2U);
    qsizetype previous = 0;
    for (std::size_t line = 1; line < starts.size(); ++line) {
      EXPECT_GT(starts[line], previous);
      EXPECT_LE(starts[line] - previous, kLongestLine);
      previous = starts[line];
    }
    EXPECT_LE(text.size() - previous, kLongestLine);
  }
}

}  // namespace
}  // namespace vellomar
