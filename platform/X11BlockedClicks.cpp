/*
 * Drops mouse button presses and releases meant for the program's other windows while a modal
 * window is open. The filter sees each native event before Qt does; it finds the window a core or
 * X Input 2 button event was delivered to, and IsBlocked decides. Returning true ends the event
 * there, false lets Qt handle it.
 */
#include "platform/X11BlockedClicks.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vellomar {

namespace {

// The first 32 bytes of an X Input 2 device event (XIDeviceEvent on the wire).
struct InputDeviceEvent {
  // Natural alignment leaves no padding here, so event lies at byte 24, as on the wire.
  std::uint8_t responseType;
  std::uint8_t extension;
  std::uint16_t sequence;
  std::uint32_t length;
  std::uint16_t eventType;
  std::uint16_t deviceId;
  std::uint32_t time;
  std::uint32_t detail;
  std::uint32_t root;
  std::uint32_t event;
  std::uint32_t child;
};
constexpr std::uint16_t kInputButtonPress = 4, kInputButtonRelease = 5;

int ReadInputOpcode() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) {
    return 0;
  }
  constexpr const char* kName = "XInputExtension";
  xcb_connection_t* c = x11->connection();
  const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
      xcb_query_extension_reply(c, xcb_query_extension(c, std::strlen(kName), kName), nullptr), &std::free);
  // Extension opcodes start at 128, so 0 is free to mean that there is none.
  return reply != nullptr && reply->present != 0 ? reply->major_opcode : 0;
}

// Whether the native window is a window of the program other than the modal one.
bool IsBlocked(std::uint32_t native, const QWindow* modal) {
  const auto windows = QGuiApplication::allWindows();
  for (const QWindow* window : windows) {
    // winId() would create a native window for a QWindow that has none yet, hence the handle check
    // first.
    if (window->handle() != nullptr && static_cast<std::uint32_t>(window->winId()) == native) {
      return window != modal;
    }
  }
  // A window Qt doesn't know is left alone.
  return false;
}

}  // namespace

bool BlockedClickFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  static_cast<void>(result);
  const QWindow* modal = QGuiApplication::modalWindow();
  if (modal == nullptr || eventType != "xcb_generic_event_t") {
    return false;
  }
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client: 0x84 becomes 4, a button press.
  switch (event->response_type & 0x7f) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
      return IsBlocked(reinterpret_cast<const xcb_button_press_event_t*>(event)->event, modal);
    case XCB_GE_GENERIC: {
      // Negative means not asked yet; an answer of 0 is kept too, which spares another round trip
      // to the server.
      if (inputOpcode_ < 0) {
        inputOpcode_ = ReadInputOpcode();
      }
      const auto* input = reinterpret_cast<const InputDeviceEvent*>(event);
      const bool button = input->eventType == kInputButtonPress || input->eventType == kInputButtonRelease;
      // Other extensions number their generic events themselves, so a type of 4 or 5 counts only
      // with X Input's opcode.
      return inputOpcode_ > 0 && input->extension == inputOpcode_ && button && IsBlocked(input->event, modal);
    }
    default:
      return false;
  }
}

}  // namespace vellomar
