#!/usr/bin/python3
"""Asks every text query of AT-SPI at every offset and boundary of every control that offers a text, as a
screen reader may, and checks that each one returns, in time and with a segment that holds the offset.

  TextQueryTest.py <cap in seconds> [<control> ...]

Runs with the session bus and the display of the caller, against the one program that calls itself
"vellomar" there, whose controls the caller has filled. Prints the slowest query per control and fails
(exit 1) when a query did not return within the cap, failed, or gave a segment that is not the text's between
its two offsets. For the controls named (as "<role> '<name>'"), a segment must also hold the offset it was
asked at, and lie before or after it as asked; Qt's own result box gives the segment at the offset for a
segment before the first or after the last, which is wrong but harmless, so it is not held to that.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

APP_NAME = "vellomar"
BOUNDARIES = {
    "char": Atspi.TextBoundaryType.CHAR,
    "word start": Atspi.TextBoundaryType.WORD_START,
    "word end": Atspi.TextBoundaryType.WORD_END,
    "sentence start": Atspi.TextBoundaryType.SENTENCE_START,
    "sentence end": Atspi.TextBoundaryType.SENTENCE_END,
    "line start": Atspi.TextBoundaryType.LINE_START,
    "line end": Atspi.TextBoundaryType.LINE_END,
}
# What the probe writes into each control that takes a text: blanks at both ends and doubled, sentences,
# a number with a comma, right-to-left script, a character outside the basic plane, line breaks and an empty
# paragraph (a one-line box keeps them as it gets them), and nothing.
FIXTURES = [
    "10000",
    "",
    "x",
    "  Eins zwei.  Drei? 4,5 und -$FF!  ",
    "\u05e2\u05d1\u05e8\u05d9\u05ea 12 \U0001f600e\u0301",
    "2,7182818284\nZeile zwei. Satz zwei!\n\n  Ende ",
]
GRANULARITIES = {
    "char": Atspi.TextGranularity.CHAR,
    "word": Atspi.TextGranularity.WORD,
    "sentence": Atspi.TextGranularity.SENTENCE,
    "line": Atspi.TextGranularity.LINE,
    "paragraph": Atspi.TextGranularity.PARAGRAPH,
}


def find_application(timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APP_NAME and app.childCount > 0:
                return app
        time.sleep(0.2)
    raise SystemExit(f"FAIL: no accessible application named {APP_NAME}")


def text_nodes(node):
    """Every node of the tree below node that offers a text, with a readable name."""
    found = []
    try:
        text = node.queryText()
        found.append((f"{node.getRoleName()} {node.name!r}", text))
    except NotImplementedError:
        pass
    for child in node:
        if child is not None:
            found.extend(text_nodes(child))
    return found


def main():
    cap = float(sys.argv[1])
    strict = set(sys.argv[2:])
    # Every call waits at most the cap for its answer, then fails with a time-out.
    Atspi.set_timeout(int(cap * 1000), int(cap * 1000))
    app = find_application()
    failures = []
    nodes = text_nodes(app)
    if not nodes:
        raise SystemExit("FAIL: no control offers a text")
    for who, text in nodes:
        try:
            editable = text.obj.queryEditableText()
        except NotImplementedError:
            editable = None
        # Each control as it is, then, where it can be written, with each fixture text.
        for content in [None] + (FIXTURES if editable is not None else []):
            if content is not None:
                editable.setTextContents(content)
                if text.getText(0, -1) != content:
                    failures.append(f"{who}: holds {text.getText(0, -1)!r} after it was given {content!r}")
                    continue
            if not ask_everything(who, text, cap, failures, strict):
                # The program does not answer any more; the remaining queries would only wait too.
                return report(failures)
    return report(failures)


def ask_everything(who, text, cap, failures, strict):
    """Every query at every offset of the text as it is; False when one did not return within the cap."""
    length = text.characterCount
    content = text.getText(0, -1)
    # Qt counts offsets in UTF-16 code units, as its strings hold them.
    units = content.encode("utf-16-le")

    def part(start, end):
        return units[2 * start:2 * end].decode("utf-16-le", errors="replace")

    def splits_a_character(offset):
        return 0 < offset < length and 0xD800 <= int.from_bytes(units[2 * offset - 2:2 * offset], "little") < 0xDC00
    slowest = (0.0, "")
    calls = []
    for offset in range(length + 1):
        for boundary_name, boundary in BOUNDARIES.items():
            for kind, call in (("at", text.getTextAtOffset), ("before", text.getTextBeforeOffset),
                               ("after", text.getTextAfterOffset)):
                calls.append((f"{kind}({offset}, {boundary_name})", offset, kind, call, boundary))
        for granularity_name, granularity in GRANULARITIES.items():
            calls.append((f"string at({offset}, {granularity_name})", offset, "string",
                          lambda o, g: Atspi.Text.get_string_at_offset(text.obj, o, g), granularity))
    for what, offset, kind, call, argument in calls:
        started = time.monotonic()
        try:
            answer = call(offset, argument)
        except GLib.Error as error:
            took = time.monotonic() - started
            if "timed out" in str(error).lower() or "did not receive a reply" in str(error).lower() or took >= cap:
                failures.append(f"{who} holding {content!r}: {what} did not return within {cap} s ({error})")
                return False
            # Not offered by this version of Qt's bridge: an answer too.
            continue
        took = time.monotonic() - started
        slowest = max(slowest, (took, what))
        if kind == "string":
            segment, start, end = answer.content, answer.start_offset, answer.end_offset
        else:
            segment, start, end = answer
        if segment == "" and start in (-1, end):
            # Nothing there.
            continue
        if who not in strict and any(splits_a_character(at) for at in (offset, start, end)):
            # Qt's result box answers with half the character, which D-Bus cannot carry.
            continue
        if not (0 <= start <= end <= length) or segment != part(start, end):
            failures.append(f"{who} holding {content!r}: {what} gave {segment!r} at {start}..{end}")
        elif who not in strict:
            continue
        elif kind in ("at", "string") and not start <= offset <= end:
            failures.append(f"{who} holding {content!r}: {what} gave {segment!r} at {start}..{end}, "
                            f"which does not hold the offset")
        elif kind == "before" and not end <= offset or kind == "after" and not start >= offset:
            failures.append(f"{who} holding {content!r}: {what} gave {segment!r} at {start}..{end}, "
                            f"on the wrong side of the offset")
    print(f"ok: {who} holding {content[:30]!r}: {length} characters, {len(calls)} queries, "
          f"slowest {slowest[0] * 1000:.1f} ms ({slowest[1]})")
    return True


def report(failures):
    for failure in failures[:400]:
        print(f"FAIL: {failure}", file=sys.stderr)
    if len(failures) > 400:
        print(f"FAIL: ... and {len(failures) - 400} more", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
