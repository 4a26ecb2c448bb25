/*
 * Checks ParseDigitCount in two ways: against a table of fixed texts with known results, and
 * against testing::DigitCountByGrammar on 20000 texts glued together at random. Both go through
 * Parse, which turns a refusal into nullopt, so that a count and a refusal compare as one optional
 * value. Parse also checks the exception's message on the way, so a refused text tests the wording
 * too. Visible keeps the text readable in failure output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "runtime/Exceptions.h"
#include "tests/support/DigitCountGrammar.h"
#include "ui/DigitCount.h"

namespace vellomar {
namespace {

// Printable form of a text: control and 8-bit characters as \xNN, so a failure shows NULs and tabs.
std::string Visible(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and index kHex out of bounds
    // below. As unsigned, 0xE4 is 228, and its halves 14 and 4 pick 'E' and '4'.
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[code >> 4];
      shown += kHex[code & 15];
    }
  }
  return shown;
}

// The count ParseDigitCount gives, or nullopt after it raised EConvertError with the exact message for the
// text. A wrong message or another exception is a test failure.
std::optional<std::int32_t> Parse(const std::string& text) {
  try {
    return ParseDigitCount(text);
  } catch (const EConvertError& error) {
    // The expected message holds the raw text, not its Visible form, so a NUL inside must survive
    // in the message. EXPECT is needed because ASSERT returns without a value, which does not
    // compile in a function that returns one.
    EXPECT_EQ(error.Message(), "'" + text + "' is not a valid integer value") << "text: " << Visible(text);
    return std::nullopt;
  }
}

struct CountRow {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // letters and digits.
  const char* name;
  // A std::string rather than a char pointer, because some rows contain NUL bytes.
  std::string text;
  std::optional<std::int32_t> count;  // nullopt: the text is refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CountRow.
void PrintTo(const CountRow& row, std::ostream* os) {
  *os << row.name << " '" << Visible(row.text) << "'";
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

class ParseDigitCountTest : public ::testing::TestWithParam<CountRow> {};

TEST_P(ParseDigitCountTest, GivesTheCountOrRefusesTheWholeText) {
  const CountRow& row = GetParam();
  // An empty optional equals only another empty one, so a refusal cannot pass for a count of 0.
  EXPECT_EQ(Parse(row.text), row.count) << "text: '" << Visible(row.text) << "'";
}

// Hex rows give a 32-bit pattern: $FFFFFFFF is -1, while decimal 2147483648 is refused. Leading
// zeros do not use up the digit limit in either notation. Some literals are split because an
// escape would swallow the digits after it: "\xA042" would be one escape. Texts with a NUL pass
// their length, or they would end at it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDigitCountTest,
    ::testing::Values(
        CountRow{"Preset", "10000", 10000}, CountRow{"Zero", "0", 0}, CountRow{"Empty", "", std::nullopt},
        CountRow{"BlanksOnly", "   ", std::nullopt}, CountRow{"LeadingBlanks", "   42", 42},
        CountRow{"TrailingBlank", "42 ", std::nullopt}, CountRow{"LeadingTab", "\t42", std::nullopt},
        CountRow{"LeadingNonBreakingSpace",
                 "\xA0"
                 "42",
                 std::nullopt},
        CountRow{"PlusSign", "+42", 42}, CountRow{"MinusSign", "-42", -42},
        CountRow{"LeadingZeros", "007", 7}, CountRow{"BlanksThenSign", "  -7", -7},
        CountRow{"PlusAlone", "+", std::nullopt}, CountRow{"MinusAlone", "-", std::nullopt},
        CountRow{"BlankAfterSign", "- 42", std::nullopt}, CountRow{"TwoSigns", "+-42", std::nullopt},
        CountRow{"TwoMinusSigns", "--42", std::nullopt}, CountRow{"DollarPrefix", "$2710", 10000},
        CountRow{"LowerXPrefix", "x2710", 10000}, CountRow{"UpperXPrefix", "X2710", 10000},
        CountRow{"ZeroLowerXPrefix", "0x2710", 10000}, CountRow{"ZeroUpperXPrefix", "0X2710", 10000},
        CountRow{"BlanksThenPrefix", "  0x1F", 31}, CountRow{"DollarAlone", "$", std::nullopt},
        CountRow{"ZeroXAlone", "0x", std::nullopt}, CountRow{"MinusBeforeDollar", "-$10", std::nullopt},
        CountRow{"PlusBeforeZeroX", "+0x10", std::nullopt},
        CountRow{"BlankAfterPrefix", "$ 10", std::nullopt}, CountRow{"TwoPrefixes", "0x$10", std::nullopt},
        CountRow{"ZeroBeforeZeroX", "00x10", std::nullopt}, CountRow{"NotAHexDigit", "$1G", std::nullopt},
        CountRow{"AllBitsSet", "$FFFFFFFF", -1}, CountRow{"LowerCaseHex", "$ff", 255},
        CountRow{"SevenZerosThenFF", "$0000000FF", 255},
        CountRow{"NineHexDigits", "$FFFFFFFFF", std::nullopt},
        CountRow{"HexLargestPositive", "$7FFFFFFF", kMax}, CountRow{"HexSignBitOnly", "x80000000", kMin},
        CountRow{"Largest", "2147483647", kMax}, CountRow{"LargestPlusOne", "2147483648", std::nullopt},
        CountRow{"Smallest", "-2147483648", kMin}, CountRow{"SmallestMinusOne", "-2147483649", std::nullopt},
        CountRow{"PlusLargestPlusOne", "+2147483648", std::nullopt},
        CountRow{"ZerosBeforeLargest", "00000000002147483647", kMax},
        CountRow{"FarBeyondRange", "99999999999999999999999", std::nullopt},
        CountRow{"HugeDigitString", std::string(100000, '9'), std::nullopt},
        CountRow{"HugeZeroString", std::string(100000, '0') + "5", 5},
        CountRow{"Exponent", "1e4", std::nullopt}, CountRow{"DecimalPoint", "10.5", std::nullopt},
        CountRow{"DecimalComma", "10,5", std::nullopt}, CountRow{"GroupSeparator", "10.000", std::nullopt},
        CountRow{"BlankInside", "10 000", std::nullopt},
        CountRow{"EmbeddedNul",
                 std::string("4\0"
                             "2",
                             3),
                 std::nullopt},
        CountRow{"TrailingNul", std::string("42\0", 3), std::nullopt},
        CountRow{"EightBitCharacter", "42\xE4", std::nullopt},
        CountRow{"FullWidthDigit",
                 "\xEF\xBC\x94"
                 "2",
                 std::nullopt}),
    [](const ::testing::TestParamInfo<CountRow>& info) { return std::string(info.param.name); });

TEST(ParseDigitCountRandomTest, AgreesWithAnIndependentReadingOfTheGrammar) {
  // Pieces that glue into texts near the edges of the grammar; many are valid, most are not.
  static const std::string kPieces[] = {" ",          "  ",
                                        "\t",         "+",
                                        "-",          "$",
                                        "x",          "X",
                                        "0x",         "0X",
                                        "0",          "00",
                                        "7",          "42",
                                        "ff",         "FFFFFFFF",
                                        "80000000",   "7FFFFFFF",
                                        "2147483647", "2147483648",
                                        "9999999999", "1e4",
                                        ".",          ",",
                                        "G",          std::string(1, '\0'),
                                        "\xE4",       "\xFF"};
  // A fixed seed makes a failure repeatable with the same standard library; the distributions may
  // map the generator's output differently in another one.
  constexpr std::uint32_t kSeed = 20261218;
  std::mt19937 random(kSeed);
  // At least one piece is drawn, so the empty text is left to the table.
  std::uniform_int_distribution<std::size_t> pieceCount(1, 4);
  // Both bounds are inclusive, hence the - 1 to stay inside kPieces.
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (std::size_t n = pieceCount(random); n > 0; --n) {
      // Pieces can combine into new forms: "0", "x" and "42" give 0x42, which is 66, and "-" with
      // "2147483648" gives the smallest count.
      text += kPieces[piece(random)];
    }
    const std::optional<std::int32_t> expected = testing::DigitCountByGrammar(text);
    const std::optional<std::int32_t> actual = Parse(text);
    // ASSERT ends the test at the first disagreement instead of reporting up to 20000 of them.
    ASSERT_EQ(actual, expected) << "seed " << kSeed << ", text #" << i << ": '" << Visible(text) << "'";
  }
}

}  // namespace
}  // namespace vellomar
