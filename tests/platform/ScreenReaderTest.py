#!/usr/bin/python3
"""Reads the running window through AT-SPI, as a screen reader does, and checks what it finds.

  ScreenReaderTest.py dump    prints the program's accessibility tree as JSON
  ScreenReaderTest.py check   types 2000 and presses Berechnung, records the name, description, value and
                              showing events of the window, the progress bar and the time notification until
                              the time text has come, then types "x" * 56
                              and presses again for the error box; prints the tree, the events and the box
                              as JSON and fails (exit 1) on every difference from what a screen reader needs

Input goes through xdotool, so that the program sees what a user does. Runs with the session bus and the
display of the caller, against the one program that calls itself "vellomar" there.
"""
import json
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APP_NAME = "vellomar"
ZERO_WIDTH_SPACE = "\u200b"


def find_application(timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APP_NAME and app.childCount > 0:
                return app
        time.sleep(0.2)
    raise SystemExit(f"FAIL: no accessible application named {APP_NAME}")


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def tree(node):
    relations = []
    for relation in node.getRelationSet():
        targets = [relation.getTarget(i).name for i in range(relation.getNTargets())]
        relations.append([pyatspi.relationToString(relation.getRelationType()), targets])
    return {
        "role": node.getRoleName(),
        "name": node.name,
        "description": node.description,
        "text": text_of(node),
        "relations": relations,
        "children": [tree(child) for child in node if child is not None],
    }


def find(node, predicate):
    if predicate(node):
        return node
    for child in node:
        found = find(child, predicate) if child is not None else None
        if found is not None:
            return found
    return None


def main_window(app):
    return next(child for child in app if child is not None and child.name == "Vellomar")


def enter_and_press(window, text):
    # Into the edit box, its text selected and typed over; then Tab, Tab to the button and Space.
    edit = find(window, lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "Ziffern")
    edit.queryComponent().grabFocus()
    time.sleep(0.2)
    subprocess.run(["xdotool", "key", "ctrl+a", "type", "--delay", "20", text], check=True)
    subprocess.run(["xdotool", "key", "Tab", "Tab", "space"], check=True)


failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def record_run(app, window, count):
    """The name, description, value and showing events of the window and its labels during one run, in order."""
    labels = {
        "Label2": find(window, lambda n: n.getRole() == pyatspi.ROLE_NOTIFICATION and n.name.startswith("Zeit:")),
        "Label3": find(window, lambda n: n.getRole() == pyatspi.ROLE_PROGRESS_BAR and n.name == "Fortschritt"),
    }
    events = []
    loop = GLib.MainLoop()

    def on_event(event):
        source = event.source
        if source == window:
            who = "window"
        else:
            who = next((key for key, node in labels.items() if node == source), None)
        if who is None:
            return
        events.append({"source": who, "type": event.type.split(":")[-1]})
        if who == "Label2":
            GLib.timeout_add(300, loop.quit)

    kinds = ["object:property-change:accessible-name", "object:property-change:accessible-description",
             "object:property-change:accessible-value", "object:state-changed:showing"]
    pyatspi.Registry.registerEventListener(on_event, *kinds)
    # The program learns of the new listeners from the registry; it is given a moment for that (more than one
    # on a loaded machine, where a listener it had not learned of yet would miss its event).
    GLib.timeout_add(1500, lambda: enter_and_press(window, str(count)) and False)
    GLib.timeout_add(30000, loop.quit)
    loop.run()
    pyatspi.Registry.deregisterEventListener(on_event, *kinds)
    return labels, events


def error_box(app, window, text):
    enter_and_press(window, text)
    end = time.monotonic() + 20
    while time.monotonic() < end:
        time.sleep(0.2)
        box = next((c for c in app if c is not None and c.getRole() == pyatspi.ROLE_ALERT
                    and c.getState().contains(pyatspi.STATE_SHOWING)), None)
        if box is not None:
            found = tree(box)
            subprocess.run(["xdotool", "key", "Return"], check=True)
            return found
    return None


def check():
    app = find_application()
    window = main_window(app)
    before = tree(window)
    expect(before["role"] == "frame", f"the window's role is {before['role']!r}, not frame")

    labels, events = record_run(app, window, 2000)
    if None in labels.values():
        raise SystemExit(f"FAIL: no progress bar named Fortschritt or no time notification: {labels}")
    after = tree(window)
    value = labels["Label3"].queryValue()
    progress = (value.currentValue, value.minimumValue, value.maximumValue)
    time_text = labels["Label2"].name
    expect(progress == (2000, 0, 2000), f"the progress bar stands at {progress}")
    expect(time_text.startswith("Zeit: ") and time_text.endswith(" s") and " s / " in time_text,
           f"the time label reads {time_text!r}")
    # 2000 of 2000: the progress bar's new value; at the end the time notification's new name and its showing.
    # Nothing on the window itself, and the progress bar keeps its name.
    order = [f"{e['source']} {e['type']}" for e in events]
    expect(order == ["Label3 accessible-value", "Label2 accessible-name", "Label2 showing"],
           f"events in this order: {order}")

    # A 56-character count: wrapped in the box by zero-width spaces, which the screen reader must not get.
    count_text = "x" * 56
    box = error_box(app, window, count_text)
    expect(box is not None, "no error box came up")
    if box is not None:
        message = f"'{count_text}' is not a valid integer value."
        expect(box["name"] == "Vellomar", f"the error box is named {box['name']!r}")
        texts = [c["name"] for c in box["children"] if c["role"] == "label"]
        expect(texts == [message], f"the error box reads {texts!r}, expected {[message]!r}")
        expect(ZERO_WIDTH_SPACE not in json.dumps(box, ensure_ascii=False),
               "zero-width spaces in the error box's accessible texts")

    json.dump({"before": before, "events": events, "after": after, "box": box}, sys.stdout, indent=1,
              ensure_ascii=False)
    print()
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    return 1 if failures else 0


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "check"
    if mode == "dump":
        json.dump(tree(find_application()), sys.stdout, indent=1, ensure_ascii=False)
        print()
        return 0
    if mode == "check":
        return check()
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
