/*
 * Works out Motif hints from a window's caption options, writes them to a window not yet mapped,
 * and asks the window manager how wide its frame will be. PrepareForMapping drives this over a
 * short-lived X connection of its own: it interns the atoms, writes the hints, checks that a
 * manager runs and supports the request, then sends it and waits in AwaitExtents. The property
 * readers below it return null or false for a missing or malformed property, and each early return
 * closes the connection through its unique_ptr.
 */
#include "platform/X11Frame.h"

#include <QGuiApplication>

#include <poll.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vellomar {

// A fixed-size window with system menu and both boxes gets functions 4|32|8 = 44 and decorations
// 2|8|16|32 = 58: maximizeBox adds nothing unless sizeable is set too.
MotifHints MotifHintsFor(bool sizeable, bool systemMenu, bool minimizeBox, bool maximizeBox) {
  MotifHints hints;
  hints.functions = MotifHints::kFunctionMove;
  hints.decorations = MotifHints::kDecorBorder | MotifHints::kDecorTitle;
  if (sizeable) {
    hints.functions |= MotifHints::kFunctionResize;
    hints.decorations |= MotifHints::kDecorResizeHandles;
  }
  if (systemMenu) {
    hints.functions |= MotifHints::kFunctionClose;
    hints.decorations |= MotifHints::kDecorMenu;
  }
  if (minimizeBox) {
    hints.functions |= MotifHints::kFunctionMinimize;
    hints.decorations |= MotifHints::kDecorMinimize;
  }
  if (maximizeBox && sizeable) {
    hints.functions |= MotifHints::kFunctionMaximize;
    hints.decorations |= MotifHints::kDecorMaximize;
  }
  return hints;
}

namespace {

// xcb allocates replies and events with malloc, so they must go back through free, not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Indexes kAtomNames as well as the cookies and atoms arrays, so the order must match the names
// and kAtomCount must stay last.
enum Atom { kMotifHints, kSupportingWmCheck, kSupported, kRequestFrameExtents, kFrameExtents, kAtomCount };
constexpr std::array<const char*, kAtomCount> kAtomNames = {"_MOTIF_WM_HINTS", "_NET_SUPPORTING_WM_CHECK",
                                                            "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS",
                                                            "_NET_FRAME_EXTENTS"};

// Blocks for a round trip. A failed request, such as one on a destroyed window, gives a null
// reply; longs counts 32-bit units.
Reply<xcb_get_property_reply_t> GetProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type, std::uint32_t longs) {
  return Reply<xcb_get_property_reply_t>(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, longs), nullptr));
}

// The pointer leads into the reply and is valid only while that lives. An absent property has
// format 0 and so gives null; four extents need 16 bytes.
template <class T>
const T* Values(const xcb_get_property_reply_t* reply, int count) {
  if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply) < count * 4) {
    return nullptr;
  }
  return static_cast<const T*>(xcb_get_property_value(reply));
}

// An EWMH window manager names its check window on the root, and the check window names itself.
bool WindowManagerRuns(xcb_connection_t* c, xcb_window_t root, xcb_atom_t check) {
  const auto onRoot = GetProperty(c, root, check, XCB_ATOM_WINDOW, 1);
  const auto* named = Values<xcb_window_t>(onRoot.get(), 1);
  if (named == nullptr) {
    return false;
  }
  // A manager that died may leave its property on the root; its check window is then gone, or no
  // longer names itself.
  const auto onCheck = GetProperty(c, *named, check, XCB_ATOM_WINDOW, 1);
  const auto* self = Values<xcb_window_t>(onCheck.get(), 1);
  return self != nullptr && *self == *named;
}

bool Supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t supported, xcb_atom_t wanted) {
  const auto reply = GetProperty(c, root, supported, XCB_ATOM_ATOM, 4096);
  if (reply == nullptr || reply->format != 32) {
    return false;
  }
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    if (atoms[i] == wanted) {
      return true;
    }
  }
  return false;
}

// Leaves margins untouched on failure. QMargins takes left, top, right, bottom, so the property
// values 1, 1, 24, 2 become QMargins(1, 24, 1, 2).
bool ReadExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents, QMargins& margins) {
  const auto reply = GetProperty(c, window, extents, XCB_ATOM_CARDINAL, 4);
  const auto* e = Values<std::uint32_t>(reply.get(), 4);
  if (e == nullptr) {
    return false;
  }
  // _NET_FRAME_EXTENTS is left, right, top, bottom.
  margins = QMargins(static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]),
                     static_cast<int>(e[3]));
  return true;
}

// Waits for the window manager to set _NET_FRAME_EXTENTS on window, reading events of this connection only.
bool AwaitExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents, QMargins& margins,
                  std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
  while (true) {
    // The queue is emptied before poll, because xcb may already have read events off the socket
    // while waiting for a reply, and poll would not report those.
    while (auto* event = xcb_poll_for_event(c)) {
      const Reply<xcb_generic_event_t> owned(event);
      // The top bit only marks events sent by another client, so it is masked off before
      // comparing.
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == window && notify->atom == extents && notify->state == XCB_PROPERTY_NEW_VALUE) {
          return ReadExtents(c, window, extents, margins);
        }
      }
    }
    // A broken connection yields no more events but can keep its descriptor ready, which would
    // make this loop spin until the deadline.
    if (xcb_connection_has_error(c) != 0) {
      return false;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast drops fractions of a millisecond, so one is added to keep poll from waking early.
    // Testing for zero or less first also keeps a negative value, which means waiting forever,
    // away from poll.
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count()) + 1) <= 0) {
      return false;
    }
  }
}

}  // namespace

FrameForecast PrepareForMapping(QWindow* window, const MotifHints& hints, std::chrono::milliseconds timeout) {
  using Source = FrameForecast::Source;
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr || window == nullptr ||
      QGuiApplication::platformName() != QLatin1String("xcb")) {
    return {Source::kNotX11, {}};
  }
  // winId() creates the native window if there is none yet, so it comes after the platform checks.
  const auto id = static_cast<xcb_window_t>(window->winId());
  // Qt's own property writes reach the server before ours and before the window manager is asked.
  xcb_connection_t* qt = x11->connection();
  // The server answers a connection's requests in order, so this reply proves that Qt's earlier
  // ones are done; the focus itself is ignored. Between two connections there is no such order,
  // and Qt's hints could land on top of ours.
  const Reply<xcb_get_input_focus_reply_t> roundTrip(
      xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));

  // A connection of our own, so that its events can be awaited here, outside Qt's event handling.
  int screenNumber = 0;
  const std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(nullptr, &screenNumber));
  // xcb_connect returns an object even on failure, which must still be disconnected; hence this
  // test rather than one for null.
  if (xcb_connection_has_error(c.get()) != 0) {
    return {Source::kNoAnswer, {}};
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
    xcb_screen_next(&screens);
  }
  const xcb_window_t root = screens.data->root;

  // All requests go out before the first reply is read, so the names cost about one round trip
  // together.
  std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
  for (int i = 0; i < kAtomCount; ++i) {
    cookies[i] =
        xcb_intern_atom(c.get(), 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
  }
  std::array<xcb_atom_t, kAtomCount> atoms{};
  for (int i = 0; i < kAtomCount; ++i) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c.get(), cookies[i], nullptr));
    if (reply == nullptr) {
      return {Source::kNoAnswer, {}};
    }
    atoms[i] = reply->atom;
  }

  const std::array<std::uint32_t, 5> motif = {hints.flags, hints.functions, hints.decorations, 0, 0};
  // Only queued here; the first property read below sends it, so the hints are written even when
  // no manager runs.
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, id, atoms[kMotifHints], atoms[kMotifHints], 32,
                      motif.size(), motif.data());

  if (!WindowManagerRuns(c.get(), root, atoms[kSupportingWmCheck])) {
    return {Source::kNoWindowManager, {}};
  }
  if (!Supports(c.get(), root, atoms[kSupported], atoms[kRequestFrameExtents])) {
    return {Source::kNoAnswer, {}};
  }
  const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Must precede the request, or a quick answer could go unnoticed. Event masks are kept per
  // client, so Qt's own selection on the window stays as it is.
  xcb_change_window_attributes(c.get(), id, XCB_CW_EVENT_MASK, &propertyChanges);
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = id;
  request.type = atoms[kRequestFrameExtents];
  // The window manager listens on the root with these masks, which is how a message about id
  // reaches it.
  xcb_send_event(c.get(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&request));
  // AwaitExtents starts by polling, which sends nothing, so without this flush the request could
  // sit in the buffer until the timeout.
  xcb_flush(c.get());
  QMargins extents;
  if (!AwaitExtents(c.get(), id, atoms[kFrameExtents], extents, timeout)) {
    return {Source::kNoAnswer, {}};
  }
  return {Source::kWindowManager, extents};
}

}  // namespace vellomar
