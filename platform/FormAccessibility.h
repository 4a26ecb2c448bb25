#pragma once

namespace vellomar {

// Makes screen readers see every TForm as a frame, the role of an application's top-level window (Qt gives
// a plain top-level widget the client role, which they present as a filler with no title), and installs
// the edit boxes' text interfaces (TextAccessibility.h). Called once, by the application object.
void InstallFormAccessibility();

}  // namespace vellomar
