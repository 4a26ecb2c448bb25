#!/usr/bin/python3
"""Pings a window as its window manager does (_NET_WM_PING) and waits for the answer.

  XPing.py <window id> <seconds>   exit 0 once the program has answered, 1 if it has not within the seconds

The program answers when it dispatches the ping, and it dispatches the events of its X connection in the
order the server sent them: after the answer, every key press and click sent to it before the ping has been
taken, however slowly a loaded machine let it get there.
Runs on the display of the caller.
"""
import sys
import time

from Xlib import X, display, protocol


class Pinger:
    """One connection that pings one window; stamps tell the answers apart."""

    def __init__(self, d, window_id):
        self.d = d
        root = d.screen().root
        # Qt sends its answer to the root window for the (sub)structure listeners there.
        root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
        self.window = d.create_resource_object("window", window_id)
        self.protocols = d.intern_atom("WM_PROTOCOLS")
        self.ping_atom = d.intern_atom("_NET_WM_PING")
        self.stamp = 1000

    def ping(self, seconds):
        """Milliseconds to the answer, or None without one within the seconds."""
        self.stamp += 1
        event = protocol.event.ClientMessage(window=self.window, client_type=self.protocols,
                                             data=(32, [self.ping_atom, self.stamp, self.window.id, 0, 0]))
        start = time.monotonic()
        self.window.send_event(event, event_mask=0)
        self.d.flush()
        while time.monotonic() - start < seconds:
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type == X.ClientMessage and e.data[1][0] == self.ping_atom and e.data[1][1] == self.stamp:
                    return (time.monotonic() - start) * 1000
            time.sleep(0.001)
        return None


def main():
    pinger = Pinger(display.Display(), int(sys.argv[1], 0))
    return 0 if pinger.ping(float(sys.argv[2])) is not None else 1


if __name__ == "__main__":
    sys.exit(main())
