#!/usr/bin/python3
"""Talks to the running window as its desktop and a screen reader do while a long calculation runs.

  KeepAliveTest.py <count>   presses Berechnung for count digits, waits through AT-SPI for the first progress
                             value, then for a few seconds pings the window (_NET_WM_PING), reads the
                             progress label through AT-SPI and uncovers the window, and fails (exit 1) when
                             one ping or read in ten takes over 100 ms, one takes over a second or has no
                             answer, or an uncovered part is not repainted
Runs with the display and the session bus of the caller.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi
from Xlib import X, display

import os

# The pinger beside this file; no compiled copy of it is left in the source tree.
sys.dont_write_bytecode = True
from XPing import Pinger  # noqa: E402

# A sanitized build runs several times slower, and its answers with it: there the bound is ten times wider.
LIMIT_MS = 100.0 * (10 if os.environ.get("VELLOMAR_SANITIZED") else 1)
# A window that answered only at its progress points would keep most answers waiting for the next one; a
# machine busy with other work delays a few of them on its own (on 15 cores with 24 tests at once, 1 to 3
# of 25 reads took 106-227 ms). So nine in ten must come within the bound, and every one within ten times it.
SLOWEST_MS = 10 * LIMIT_MS


def ninth_decile(values):
    return sorted(values)[len(values) * 9 // 10]
MEASURE_S = 3.0
failures = []


def find_app(timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "vellomar" and app.childCount > 0:
                return app
        time.sleep(0.2)
    raise SystemExit("FAIL: no accessible application named vellomar")


def find(node, predicate):
    if predicate(node):
        return node
    for child in node:
        found = find(child, predicate) if child is not None else None
        if found is not None:
            return found
    return None


class Desktop:
    """The window manager's side: pings, and a red window laid over the program and taken away."""

    def __init__(self, window_id):
        self.d = display.Display()
        self.root = self.d.screen().root
        self.pinger = Pinger(self.d, window_id)
        self.window = self.pinger.window

    def ping(self):
        return self.pinger.ping(5)

    def geometry(self):
        g = self.window.get_geometry()
        t = self.window.translate_coords(self.root, 0, 0)
        return -t.x, -t.y, g.width, g.height

    def red_pixels(self, x, y, w, h):
        raw = self.root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
        return sum(1 for i in range(0, len(raw), 4) if raw[i] < 16 and raw[i + 1] < 16 and raw[i + 2] > 239)

    def cover_and_uncover(self):
        """Lays a red window over the program's client area, takes it away, and gives the red pixels left
        there after the repaint had its time (0 when repainted), with the milliseconds waited."""
        x, y, w, h = self.geometry()
        screen = self.d.screen()
        cmap = screen.default_colormap
        red = cmap.alloc_color(0xFFFF, 0, 0).pixel
        cover = self.root.create_window(x, y, w, h, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                        background_pixel=red, override_redirect=True)
        cover.map()
        self.d.sync()
        time.sleep(0.2)
        covered = self.red_pixels(x, y, w, h)
        cover.unmap()
        cover.destroy()
        self.d.sync()
        start = time.monotonic()
        left = covered
        while left > 0 and time.monotonic() - start < 2:
            time.sleep(0.02)
            left = self.red_pixels(x, y, w, h)
        return covered, left, (time.monotonic() - start) * 1000


def timed_read(progress):
    """A read that reaches the program: the cache is bypassed and the label's extents and value asked."""
    start = time.monotonic()
    Atspi.Accessible.clear_cache(progress)
    progress.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    value = progress.queryValue().currentValue
    return (time.monotonic() - start) * 1000, value


def main():
    count = int(sys.argv[1])
    app = find_app()
    window = next(c for c in app if c is not None and c.name == "Vellomar")
    progress = find(window, lambda n: n.getRole() == pyatspi.ROLE_PROGRESS_BAR)
    time_label = find(window, lambda n: n.name.startswith("Zeit:"))
    edit = find(window, lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "Ziffern")
    window_id = int(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vellomar$"],
                                   check=True, capture_output=True, text=True).stdout.split()[0])
    desktop = Desktop(window_id)

    edit.queryComponent().grabFocus()
    time.sleep(0.2)
    subprocess.run(["xdotool", "key", "ctrl+a", "type", "--delay", "20", str(count)], check=True)
    subprocess.run(["xdotool", "key", "Tab", "Tab", "space"], check=True)
    # The first progress point proves the run under way; the next ones are seconds apart.
    end = time.monotonic() + 120
    while timed_read(progress)[1] < 2000:
        if time.monotonic() > end:
            raise SystemExit("FAIL: the run reached no progress point")
        time.sleep(0.1)

    pings, reads = [], []
    end = time.monotonic() + MEASURE_S
    while time.monotonic() < end:
        pings.append(desktop.ping())
        reads.append(timed_read(progress)[0])
        time.sleep(0.05)
    covered, left, waited = desktop.cover_and_uncover()
    done = timed_read(progress)[1]
    still_running = time_label.name == "Zeit: " and done < count

    lost = [p for p in pings if p is None]
    answered = [p for p in pings if p is not None]
    print(f"{len(pings)} pings during the run: slowest {max(answered, default=0):.1f} ms, "
          f"median {sorted(answered)[len(answered) // 2] if answered else 0:.1f} ms, unanswered {len(lost)}")
    print(f"{len(reads)} AT-SPI reads of the progress label: slowest {max(reads):.1f} ms, "
          f"median {sorted(reads)[len(reads) // 2]:.1f} ms")
    print(f"uncovered: {covered} red pixels, {left} left after {waited:.0f} ms; progress {done} of {count}")
    if lost or ninth_decile(answered) > LIMIT_MS or max(answered) > SLOWEST_MS:
        failures.append(f"pings over {LIMIT_MS} ms more than one in ten, one over {SLOWEST_MS} ms or "
                        f"one unanswered: {pings}")
    if ninth_decile(reads) > LIMIT_MS or max(reads) > SLOWEST_MS:
        failures.append(f"AT-SPI reads over {LIMIT_MS} ms more than one in ten or one over {SLOWEST_MS} ms: "
                        f"{reads}")
    if covered == 0:
        failures.append("the red window did not cover the program")
    if left > 0:
        failures.append(f"{left} red pixels not repainted")
    if not still_running:
        failures.append(f"the run was no longer going (progress {done}, {time_label.name!r}); nothing measured")
    for f in failures:
        print(f"FAIL: {f}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
