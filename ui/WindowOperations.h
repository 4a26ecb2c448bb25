#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// What the calculation needs of the window, and nothing more. All texts are 8-bit; every operation runs on
// the UI thread.
class WindowOperations {
 public:
  virtual ~WindowOperations() = default;
  // The edit box's whole current text, unchanged: no blanks removed, empty when the box is empty.
  virtual std::string ReadEdit1Text() = 0;
  // Empties the result box.
  virtual void EmptyMemo1() = 0;
  // Replaces the result box's whole content in one step.
  virtual void SetMemo1Text(const std::string& text) = 0;
  // The progress label.
  virtual void SetLabel3Caption(const std::string& text) = 0;
  // For screen readers: the progress label's value, done of count digits; shows nothing. Set with each
  // progress text; emptying the label takes the value back to none.
  virtual void SetLabel3Progress(std::int32_t done, std::int32_t count) = 0;
  // The time label.
  virtual void SetLabel2Caption(const std::string& text) = 0;
  // Handles every message waiting for the UI thread and returns as soon as none is left; never waits.
  // A click handled here runs a whole nested calculation before this returns. A failure of such a click
  // is shown in the error box where the click is dispatched and does not reach the caller.
  virtual void ProcessMessages() = 0;
  // Called while the engine computes, every few milliseconds of its work: lets the window answer its desktop
  // and its screen reader between the progress points (the window system's protocol messages, repaints,
  // accessibility), while keyboard and mouse input, close requests and clicks wait for ProcessMessages. No
  // handler of the program runs here, so it cannot disturb the run, and it changes no text. Never waits.
  virtual void KeepAlive() = 0;
};

}  // namespace vellomar
