/*
 * Checks OneLineTextSegment, which finds the character, word, sentence, line or paragraph at,
 * before or after an offset in a text of one line. Each table row holds one question and its
 * expected answer and runs as a test of its own.
 */
#include <gtest/gtest.h>

#include <QString>

#include <ostream>
#include <string>

#include "platform/TextAccessibility.h"

namespace vellomar {
namespace {

struct SegmentCase {
  const char* name;
  // Must end in a zero, since fromUtf16 gets no length and reads up to it.
  const char16_t* text;
  QAccessible::TextBoundaryType boundary;
  // Counts UTF-16 units. The text's length is still a valid offset: in "10000" offset 5 lies in
  // the word {0, 5}, though no character is there. Offsets -1 and 6 find nothing.
  int offset;
  SegmentPlace place;
  // The end is one past the last unit. In "ab  cd" at offset 3 the blanks are a segment
  // themselves, {2, 4}, with {0, 2} before and {4, 6} after. A letter with its combining mark
  // takes two units, {0, 2}.
  TextSegment expected;
};

// Gives GoogleTest the row's name to print instead of the bytes of the struct.
void PrintTo(const SegmentCase& row, std::ostream* out) {
  *out << row.name;
}

class OneLineTextSegmentTest : public testing::TestWithParam<SegmentCase> {};

TEST_P(OneLineTextSegmentTest, FindsTheSegment) {
  const SegmentCase& row = GetParam();
  const QString text = QString::fromUtf16(row.text);
  const TextSegment actual = OneLineTextSegment(text, row.boundary, row.offset, row.place);
  EXPECT_EQ(actual, row.expected) << "text \"" << text.toStdString() << "\", offset " << row.offset
                                  << ": expected " << row.expected.start << ".." << row.expected.end
                                  << ", got " << actual.start << ".." << actual.end;
}

constexpr auto kChar = QAccessible::CharBoundary;
constexpr auto kWord = QAccessible::WordBoundary;
constexpr auto kSentence = QAccessible::SentenceBoundary;
constexpr auto kLine = QAccessible::LineBoundary;
constexpr auto kParagraph = QAccessible::ParagraphBoundary;
// The expected answer wherever no segment exists, as for an empty text or for the line before the
// only one.
constexpr TextSegment kNone{};

INSTANTIATE_TEST_SUITE_P(
    Cases, OneLineTextSegmentTest,
    testing::Values(
        // The question that never returned from Qt's own answer: the word at the end of the count.
        SegmentCase{"WordAtTheEnd", u"10000", kWord, 5, SegmentPlace::At, {0, 5}},
        SegmentCase{"NoWordAfterTheLast", u"10000", kWord, 5, SegmentPlace::After, kNone},
        SegmentCase{"NoWordBeforeTheFirst", u"10000", kWord, 2, SegmentPlace::Before, kNone},
        SegmentCase{"NoCharacterAtTheEnd", u"10000", kChar, 5, SegmentPlace::At, kNone},
        SegmentCase{"LastCharacterBeforeTheEnd", u"10000", kChar, 5, SegmentPlace::Before, {4, 5}},
        SegmentCase{"BlanksBetweenWords", u"ab  cd", kWord, 3, SegmentPlace::At, {2, 4}},
        SegmentCase{"WordBeforeTheBlanks", u"ab  cd", kWord, 3, SegmentPlace::Before, {0, 2}},
        SegmentCase{"WordAfterTheBlanks", u"ab  cd", kWord, 3, SegmentPlace::After, {4, 6}},
        SegmentCase{"SecondSentence", u"Eins. Zwei!", kSentence, 8, SegmentPlace::At, {6, 11}},
        SegmentCase{"LineIsTheWholeText", u"ab  cd", kLine, 6, SegmentPlace::At, {0, 6}},
        SegmentCase{"ParagraphIsTheWholeText", u"ab cd", kParagraph, 0, SegmentPlace::At, {0, 5}},
        SegmentCase{"NoLineBeforeTheOnlyOne", u"ab", kLine, 1, SegmentPlace::Before, kNone},
        SegmentCase{"CombiningMarkIsOneCharacter", u"e\u0301x", kChar, 0, SegmentPlace::At, {0, 2}},
        SegmentCase{"SurrogatePairIsOneCharacter", u"\U0001F600x", kChar, 0, SegmentPlace::After, {2, 3}},
        SegmentCase{"EmptyText", u"", kWord, 0, SegmentPlace::At, kNone},
        SegmentCase{"OffsetBeforeTheText", u"10000", kWord, -1, SegmentPlace::At, kNone},
        SegmentCase{"OffsetPastTheText", u"10000", kWord, 6, SegmentPlace::At, kNone}),
    [](const testing::TestParamInfo<SegmentCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellomar
