#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "runtime/Exceptions.h"

namespace vellomar {
namespace {

struct BoxTextRow {
  const char* name;
  std::string message;
  std::string boxText;
};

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

struct ExceptionRow {
  const char* name;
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
