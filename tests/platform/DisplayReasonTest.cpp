/*
 * Runs MissingDisplayReason over a table of environments and compares the sentence it returns, an
 * empty one meaning that a display may be there. For each row the fixture first sets the three
 * environment variables, then the test passes the row's plugin flag as an argument, so the table
 * does not depend on what is installed. The last test asks WaylandPluginInstalled about the real
 * machine and does depend on it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ProcessStartup.h"
#include "tests/support/ScopedEnvironment.h"

namespace vellomar {
namespace {

// One environment: nullptr leaves a variable unset.
struct DisplayRow {
  const char* name;
  const char* platform;
  const char* display;
  const char* waylandDisplay;
  bool waylandPlugin;
  // Empty when a display may be there.
  const char* reason;
};

// GoogleTest finds this by the argument's namespace and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const DisplayRow& row, std::ostream* os) {
  *os << row.name;
}

// Sets the three variables for one test; the fixture's end puts back what was there.
class DisplayReasonTest : public ::testing::TestWithParam<DisplayRow> {
 protected:
  void SetUp() override {
    // Set even where the row holds nullptr, so that a value from the session running the tests
    // cannot reach the result.
    environment_.Set("QT_QPA_PLATFORM", GetParam().platform);
    environment_.Set("DISPLAY", GetParam().display);
    environment_.Set("WAYLAND_DISPLAY", GetParam().waylandDisplay);
  }

 private:
  testing::ScopedEnvironment environment_;
};

TEST_P(DisplayReasonTest, NamesWhatIsMissing) {
  EXPECT_EQ(MissingDisplayReason(GetParam().waylandPlugin), GetParam().reason);
}

constexpr const char* kNoPlugin =
    "Qt's Wayland platform plugin is not installed (Debian package qt6-wayland)";

// With no platform asked for, ":0" makes up for the missing plugin; with "wayland" asked for, the
// same displays give kNoPlugin.
INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayReasonTest,
    ::testing::Values(
        DisplayRow{"Nothing", nullptr, nullptr, nullptr, true,
                   "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        DisplayRow{"XDisplay", nullptr, ":0", nullptr, false, ""},
        DisplayRow{"WaylandWithPlugin", nullptr, nullptr, "wayland-0", true, ""},
        DisplayRow{"WaylandWithoutPluginOrXWayland", nullptr, nullptr, "wayland-0", false,
                   "no X display (DISPLAY is not set), and Qt's Wayland platform plugin is not installed "
                   "(Debian package qt6-wayland)"},
        DisplayRow{"WaylandWithoutPluginButXWayland", nullptr, ":0", "wayland-0", false, ""},
        DisplayRow{"XcbAsked", "xcb", nullptr, "wayland-0", true, "no X display: DISPLAY is not set"},
        DisplayRow{"WaylandAskedNoDisplay", "wayland", ":0", nullptr, true,
                   "no Wayland display: WAYLAND_DISPLAY is not set"},
        DisplayRow{"WaylandAskedNoPlugin", "wayland", ":0", "wayland-0", false, kNoPlugin},
        DisplayRow{"WaylandAsked", "wayland", nullptr, "wayland-0", true, ""},
        DisplayRow{"Offscreen", "offscreen", nullptr, nullptr, false, ""},
        DisplayRow{"WaylandThenXcbWithoutPlugin", "wayland;xcb", ":0", "wayland-0", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Debian's qt6-wayland is among the packages the tests run with.
TEST(WaylandPluginTest, IsFoundWhereQtLooks) {
  EXPECT_TRUE(WaylandPluginInstalled());
}

}  // namespace
}  // namespace vellomar
