#pragma once

#include <string>

namespace vellomar {

// What the calculation needs of the window, and nothing more. All texts are 8-bit.
class WindowOperations {
 public:
  virtual ~WindowOperations() = default;
  // The edit box's whole current text, unchanged.
  virtual std::string ReadEdit1Text() = 0;
  virtual void EmptyMemo1() = 0;
  // Replaces the result box's whole content in one step.
  virtual void SetMemo1Text(const std::string& text) = 0;
  virtual void SetLabel3Caption(const std::string& text) = 0;
  virtual void SetLabel2Caption(const std::string& text) = 0;
  // Handles every message waiting for the UI thread and returns as soon as none is left; never waits.
  virtual void ProcessMessages() = 0;
};

}  // namespace vellomar
