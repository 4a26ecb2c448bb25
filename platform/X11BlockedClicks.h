#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

namespace vellomar {

// On X11, drops the mouse button events that reach a window while a modal window blocks it. Qt would drop
// them too, but only after asking the window manager to activate the blocked window, and it hands every
// focus that window then gets on to the modal one. Each click thus starts a race between the two requests;
// when the blocked window wins one, the server's focus stays on it while Qt counts the modal window as
// active, and once the modal window closes no focus event comes: no window is active for Qt and no
// control has the focus. Without the click the window manager's own rule applies (a click on a window
// with a modal child focuses the child).
class BlockedClickFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  // The X Input extension's major opcode, or -1 while not read, 0 when the server has none.
  int inputOpcode_ = -1;
};

}  // namespace vellomar
