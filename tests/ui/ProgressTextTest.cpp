/*
 * Checks that BuildProgressText writes plain digits, ungrouped even at 2147482000, then a space
 * and "Ziffern".
 */
#include <gtest/gtest.h>

#include "ui/CalculationCommand.h"

namespace vellomar {
namespace {

TEST(BuildProgressTextTest, WritesTheNumberThenTheWord) {
  EXPECT_EQ(BuildProgressText(2000), "2000 Ziffern");
  EXPECT_EQ(BuildProgressText(10000), "10000 Ziffern");
  EXPECT_EQ(BuildProgressText(2147482000), "2147482000 Ziffern");
}

}  // namespace
}  // namespace vellomar
