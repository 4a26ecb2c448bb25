/*
 * Pins down the text shown in an error box in three table-driven suites. The first covers the full
 * stop added to a message, decided by the code of its last character. The second covers
 * shortening, where a long quoted part loses its middle and gains a character count while the text
 * around it stays. The third checks that the exception classes supply the class names and messages
 * such texts start from. The suites share no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "runtime/ErrorBoxText.h"
#include "runtime/Exceptions.h"

namespace vellomar {
namespace {

struct BoxTextRow {
  // Becomes the last part of the test's name, so it must be unique within the table and hold only
  // letters, digits and underscores.
  const char* name;
  // A std::string rather than a C string, so that a NUL can be the last character. "a\0" with
  // length 2 ends in code 0, below the full stop, and stays as it is; cut at the NUL it would be
  // "a" and gain a full stop.
  std::string message;
  std::string boxText;
};

// GoogleTest finds this overload through the row's namespace and prints the row's name in failure
// output; otherwise it would dump the raw bytes of the struct.
void PrintTo(const BoxTextRow& row, std::ostream* os) {
  *os << row.name;
}

class ErrorBoxTextTest : public ::testing::TestWithParam<BoxTextRow> {};

TEST_P(ErrorBoxTextTest, AppendsAFullStopOnlyAfterACharacterAboveIt) {
  const BoxTextRow& row = GetParam();
  EXPECT_EQ(ErrorBoxText(row.message), row.boxText) << "message: '" << row.message << "'";
}

// '.' is code 46: ',' (44) and '-' (45) sort below it, '/' (47) and '0' (48) above.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    ::testing::Values(BoxTextRow{"OutOfMemory", "Out of memory", "Out of memory."},
                      BoxTextRow{"Empty", "", ""}, BoxTextRow{"EndsInFullStop", "Done.", "Done."},
                      BoxTextRow{"EndsInBlank", "Done ", "Done "},
                      BoxTextRow{"EndsInExclamationMark", "Done!", "Done!"},
                      BoxTextRow{"EndsInClosingParenthesis", "(done)", "(done)"},
                      BoxTextRow{"EndsInApostrophe", "'abc' is not a valid integer value'",
                                 "'abc' is not a valid integer value'"},
                      BoxTextRow{"ConversionError", "'abc' is not a valid integer value",
                                 "'abc' is not a valid integer value."},
                      BoxTextRow{"EndsInComma", "a,", "a,"}, BoxTextRow{"EndsInHyphen", "a-", "a-"},
                      BoxTextRow{"EndsInSlash", "a/", "a/."}, BoxTextRow{"EndsInDigit", "a0", "a0."},
                      BoxTextRow{"EndsInNul", std::string("a\0", 2), std::string("a\0", 2)},
                      // Above 127: a signed comparison would see a negative code and append nothing.
                      BoxTextRow{"EndsInEightBitCharacter", "Gr\xF6\xDF", "Gr\xF6\xDF."},
                      BoxTextRow{"SingleFullStop", ".", "."}, BoxTextRow{"SingleLetter", "x", "x."}),
    [](const ::testing::TestParamInfo<BoxTextRow>& info) { return std::string(info.param.name); });

struct ShortenRow {
  const char* name;
  std::string text;
  std::string shown;
};

void PrintTo(const ShortenRow& row, std::ostream* os) {
  *os << row.name;
}

class ShortenedBoxTextTest : public ::testing::TestWithParam<ShortenRow> {};

TEST_P(ShortenedBoxTextTest, CutsOnlyAVeryLongQuotedTextInItsMiddle) {
  const ShortenRow& row = GetParam();
  EXPECT_EQ(ShortenedBoxText(row.text), row.shown) << "text of " << row.text.size() << " characters";
}

// A quoted text with ends that show which part was kept: 40 "a", the middle, 40 "z".
std::string Quoted(std::size_t length) {
  // The length counts the characters between the apostrophes, so the result is two longer. It must
  // be at least 80: below that the unsigned subtraction wraps round to a huge count. Quoted(4097)
  // has 40 + 4017 + 40 characters inside its quotes.
  return "'" + std::string(40, 'a') + std::string(length - 80, 'm') + std::string(40, 'z') + "'";
}

// Holds no apostrophe, and must not: the quote reaches to the last one in the text, so an
// apostrophe here would become part of the quoted text and change its length.
const std::string kConversion = " is not a valid integer value.";
// The marker replaces all but the outer 40 characters on each side, so every shortened Quoted text
// looks the same and only the count after it tells the lengths apart.
const std::string kShortened = "'" + std::string(40, 'a') + "..." + std::string(40, 'z') + "'";

// The limit applies to the quoted part alone: 4096 characters inside the apostrophes stay whole
// although the full text is longer, and 4097 are cut. 5000 characters without a closing apostrophe
// are not a quote and stay whole too.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShortenedBoxTextTest,
    ::testing::Values(ShortenRow{"ShortQuote", "'abc' is not a valid integer value.",
                                 "'abc' is not a valid integer value."},
                      ShortenRow{"QuoteAtTheLimit", Quoted(4096) + kConversion, Quoted(4096) + kConversion},
                      ShortenRow{"QuoteOnePastTheLimit", Quoted(4097) + kConversion,
                                 kShortened + " (4097 characters)" + kConversion},
                      ShortenRow{"FullLengthEditText", Quoted(32767) + kConversion,
                                 kShortened + " (32767 characters)" + kConversion},
                      // The quote reaches from the first apostrophe to the last, apostrophes inside included.
                      ShortenRow{"ApostrophesInside", "'" + std::string(5000, '\'') + "'",
                                 "'" + std::string(40, '\'') + "..." + std::string(40, '\'') +
                                     "' (5000 characters)"},
                      ShortenRow{"NoQuote", std::string(5000, 'x'), std::string(5000, 'x')},
                      ShortenRow{"OneApostrophe", "'" + std::string(5000, 'x'), "'" + std::string(5000, 'x')},
                      ShortenRow{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<ShortenRow>& info) { return std::string(info.param.name); });

struct ExceptionRow {
  const char* name;
  // Not owned: points at one of the constants below, which live until the program ends and so
  // outlast the tests that use them.
  const Exception* exception;
  const char* className;
  const char* message;
};

void PrintTo(const ExceptionRow& row, std::ostream* os) {
  *os << row.name;
}

const EOutOfMemory kOutOfMemory;
const EZeroDivide kZeroDivide;
const EInvalidOp kInvalidOp;
const EStackOverflow kStackOverflow;
const EConvertError kConvertError("'x' is not a valid integer value");
const EResNotFound kResNotFound("Resource :/TForm1.ui not found");
const EReadError kReadError("Error reading Form1");

class ExceptionTextTest : public ::testing::TestWithParam<ExceptionRow> {};

TEST_P(ExceptionTextTest, CarriesItsClassNameAndMessage) {
  const ExceptionRow& row = GetParam();
  // Called through the base class, so the name has to come from the object's actual type.
  // ClassName() and what() return C strings, hence the comparison by content rather than by
  // pointer.
  EXPECT_STREQ(row.exception->ClassName(), row.className);
  EXPECT_EQ(row.exception->Message(), row.message);
  EXPECT_STREQ(row.exception->what(), row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ExceptionTextTest,
    ::testing::Values(
        ExceptionRow{"OutOfMemory", &kOutOfMemory, "EOutOfMemory", "Out of memory"},
        ExceptionRow{"ZeroDivide", &kZeroDivide, "EZeroDivide", "Floating point division by zero"},
        ExceptionRow{"InvalidOp", &kInvalidOp, "EInvalidOp", "Invalid floating point operation"},
        ExceptionRow{"StackOverflow", &kStackOverflow, "EStackOverflow", "Stack overflow"},
        ExceptionRow{"ConvertError", &kConvertError, "EConvertError", "'x' is not a valid integer value"},
        ExceptionRow{"ResNotFound", &kResNotFound, "EResNotFound", "Resource :/TForm1.ui not found"},
        ExceptionRow{"ReadError", &kReadError, "EReadError", "Error reading Form1"}),
    [](const ::testing::TestParamInfo<ExceptionRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellomar
