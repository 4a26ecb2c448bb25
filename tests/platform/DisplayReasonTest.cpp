#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ProcessStartup.h"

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

void PrintTo(const DisplayRow& row, std::ostream* os) {
  *os << row.name;
}

// Sets the three variables for one test and puts back what was there.
class DisplayReasonTest : public ::testing::TestWithParam<DisplayRow> {
 protected:
  void SetUp() override {
    for (Saved& saved : saved_) {
      const char* value = std::getenv(saved.name);
      saved.value = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    Put("QT_QPA_PLATFORM", GetParam().platform);
    Put("DISPLAY", GetParam().display);
    Put("WAYLAND_DISPLAY", GetParam().waylandDisplay);
  }

  void TearDown() override {
    for (const Saved& saved : saved_) {
      Put(saved.name, saved.value ? saved.value->c_str() : nullptr);
    }
  }

 private:
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };

  static void Put(const char* name, const char* value) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

  Saved saved_[3] = {{"QT_QPA_PLATFORM", {}}, {"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}};
};

TEST_P(DisplayReasonTest, NamesWhatIsMissing) {
  EXPECT_EQ(MissingDisplayReason(GetParam().waylandPlugin), GetParam().reason);
}

constexpr const char* kNoPlugin =
    "Qt's Wayland platform plugin is not installed (Debian package qt6-wayland)";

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
