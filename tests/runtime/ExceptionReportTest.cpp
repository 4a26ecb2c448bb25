/*
 * Checks how a caught failure of whatever type becomes a class name, a message and a startup
 * failure text, and how CatchEveryException turns a throw into a call of its handler. The table
 * compares the exception_ptr form with the std::exception form by rethrowing the stored error.
 * Types outside std::exception still get their type name, but share one fixed message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "runtime/ExceptionReport.h"
#include "runtime/Exceptions.h"

namespace vellomar {
namespace {

using ::testing::EndsWith;
using ::testing::MatchesRegex;

// Its qualified name is expected word for word in the table, so renaming or moving it means
// changing that row.
struct NotAStandardException {};

// What each kind of failure reports, caught as a std::exception where it is one and as an exception_ptr
// always: both forms must agree.
struct ReportRow {
  const char* name;
  // Can hold a thrown object of any type, even an int, and keeps it alive for as long as a copy of
  // the row exists.
  std::exception_ptr error;
  std::string className;
  std::string message;
};

void PrintTo(const ReportRow& row, std::ostream* os) {
  *os << row.name;
}

class ExceptionReportTest : public ::testing::TestWithParam<ReportRow> {};

TEST_P(ExceptionReportTest, GivesClassNameAndMessage) {
  const ReportRow& row = GetParam();
  EXPECT_EQ(ExceptionClassName(row.error), row.className);
  EXPECT_EQ(ExceptionMessage(row.error), row.message);
  try {
    std::rethrow_exception(row.error);
  } catch (const std::exception& error) {
    // The reference keeps the dynamic type; caught by value, the error would be sliced to
    // std::exception and its class name lost.
    EXPECT_EQ(ExceptionClassName(error), row.className);
    EXPECT_EQ(ExceptionMessage(error), row.message);
  } catch (...) {
    // No std::exception: only the exception_ptr form can see it.
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ExceptionReportTest,
    ::testing::Values(
        ReportRow{"Own", std::make_exception_ptr(EConvertError("'x' is not a valid integer value")),
                  "EConvertError", "'x' is not a valid integer value"},
        ReportRow{"Derived", std::make_exception_ptr(EZeroDivide()), "EZeroDivide",
                  "Floating point division by zero"},
        ReportRow{"BadAlloc", std::make_exception_ptr(std::bad_alloc()), "EOutOfMemory", "Out of memory"},
        ReportRow{"Standard", std::make_exception_ptr(std::runtime_error("broken")), "std::runtime_error",
                  "broken"},
        ReportRow{"NotStandard", std::make_exception_ptr(NotAStandardException()),
                  "vellomar::(anonymous namespace)::NotAStandardException", "Unknown exception"},
        ReportRow{"Integer", std::make_exception_ptr(42), "int", "Unknown exception"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupFailureTextTest, NamesClassModuleAddressAndAddsTheFullStop) {
  const EResNotFound missing("Resource :/TForm1.ui not found");
  // The address is written as 16 upper-case hexadecimal digits, padded with zeros: 0x401a2b
  // becomes 0000000000401A2B.
  EXPECT_EQ(
      StartupFailureText(missing, "vellomar", reinterpret_cast<const void*>(0x401a2b)),
      "Exception EResNotFound in module vellomar at 0000000000401A2B.\nResource :/TForm1.ui not found.");
  const EReadError ends("Error reading Form1.");
  // The message already ends in a full stop, so no second one may follow.
  EXPECT_THAT(StartupFailureText(ends, "m", nullptr), EndsWith("\nError reading Form1."));
  const std::bad_alloc noMemory;
  EXPECT_THAT(StartupFailureText(noMemory, "m", nullptr),
              MatchesRegex("Exception EOutOfMemory in module m at 0+\\.\nOut of memory\\."));
  EXPECT_EQ(StartupFailureText(std::make_exception_ptr(42), "m", reinterpret_cast<const void*>(0x10)),
            "Exception int in module m at 0000000000000010.\nUnknown exception.");
}

TEST(CatchEveryExceptionTest, StopsEveryKindAndHandsItOver) {
  int handled = 0;
  std::string seen;
  const auto record = [&](const std::exception_ptr& error) {
    ++handled;
    seen = ExceptionMessage(error);
  };
  // The result is true when the action returns normally, and the handler is then not called.
  EXPECT_TRUE(CatchEveryException([] {}, record));
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(CatchEveryException([] { throw EOutOfMemory(); }, record));
  EXPECT_EQ(seen, "Out of memory");
  EXPECT_FALSE(CatchEveryException([] { throw NotAStandardException(); }, record));
  EXPECT_EQ(seen, "Unknown exception");
  EXPECT_FALSE(CatchEveryException([] { throw 7; }, record));
  // One call for each of the three throws; the run that returned normally added none.
  EXPECT_EQ(handled, 3);
}

}  // namespace
}  // namespace vellomar
