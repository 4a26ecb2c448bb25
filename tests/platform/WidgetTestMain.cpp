// Widget tests run on Qt's offscreen platform with a screen of our own: larger than the window, at 144 dots
// per inch, with window frames, and with a scale factor in the environment that the application must cancel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/platform/WidgetTestSupport.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Written by the build, so that tests running side by side never rewrite it under each other.
  const std::string config = VELLOMAR_OFFSCREEN_CONFIG;
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  setenv("QT_SCALE_FACTOR", "2", 1);
  setenv("QT_FONT_DPI", "144", 1);
  vellomar::testing::InstallMessageBoxCloser();
  return RUN_ALL_TESTS();
}
