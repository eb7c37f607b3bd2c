# SPDX-License-Identifier: MIT
# Reads the running program through AT-SPI as a screen reader would, and
# drives it with xdotool: the main window's list shows the visible lines'
# texts, the clicked line is selected, Down moves the selection, the list
# follows a scroll and says so with events, and the Edit dialog and its
# fields are named by their labels. Prints the trees it read.
# usage: accessibility_tree.py EXPECTED_LINES STDERR -- COMMAND...
#   EXPECTED_LINES: a file with each event's line as the list reads it, in
#   list order; COMMAND starts the program, its standard error to STDERR.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = 15  # seconds for each thing awaited


class Failure(Exception):
    pass


# The events heard, as (type, the source's name, detail1).
heard = []


def hear(event):
    try:
        name = event.source.name
    except Exception:  # a source that went before it was asked
        name = None
    heard.append((event.type, name, event.detail1))


def pump(seconds):
    """Lets the events that arrive within `seconds` reach hear()."""
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def until(what, probe, timeout=TIMEOUT):
    """Polls probe() until it returns something true; fails with `what`."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = probe()
            if last:
                return last
        except Exception as e:  # an object going away while it is read
            last = e
        pump(0.2)
    raise Failure(f"{what} (last seen: {last!r}; the last events heard: {heard[-10:]})")


def heard_since(mark, kind, name, detail=None):
    return [e for e in heard[mark:] if e[0] == kind and e[1] == name and (detail is None or e[2] == detail)]


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def window_id(name):
    ids = xdotool("search", "--sync", "--onlyvisible", "--name", f"^{name}$").split()
    return ids[0]


def focus(name):
    # No window manager runs: the window gets the keyboard from us.
    window = window_id(name)
    xdotool("windowraise", window)
    xdotool("windowfocus", window)
    until(f"the window {name!r} did not get the keyboard",
          lambda: xdotool("getwindowfocus").strip() == window)


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def dump(acc, depth=0, out=None):
    out = [] if out is None else out
    line = f"{'  ' * depth}{acc.getRoleName()} \"{acc.name}\""
    if acc.description:
        line += f" ({acc.description})"
    if "selected" in states(acc):
        line += " [selected]"
    out.append(line)
    for child in acc:
        if child is not None:
            dump(child, depth + 1, out)
    return out


def program():
    return next((a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "TickWise"), None)


def descendants(acc, role):
    return pyatspi.findAllDescendants(acc, lambda a: a is not None and a.getRole() == role)


def items(lst):
    """The list's items as (text, selected)."""
    return [(item.name, "selected" in states(item)) for item in lst]


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def check_list(lst, expected, first, selected):
    """The items are the expected lines from `first` on, as many as show,
    inside the list's area, with only line `selected` (or none) selected."""
    shown = items(lst)
    want = [(text, first + i == selected) for i, text in enumerate(expected[first:first + len(shown)])]
    if not shown or shown != want or len(shown) == len(expected):
        return None
    lx, ly, lw, lh = extents(lst)
    for item in lst:
        x, y, w, h = extents(item)
        if w <= 0 or h <= 0 or x < lx or y < ly or y >= ly + lh:
            raise Failure(f"item {item.name!r} at {(x, y, w, h)} lies outside the list at {(lx, ly, lw, lh)}")
    return shown


def main():
    expected_file, stderr_file = sys.argv[1], sys.argv[2]
    command = sys.argv[sys.argv.index("--") + 1:]
    with open(expected_file, encoding="utf-8") as f:
        expected = [line.rstrip("\n") for line in f]
    with open(stderr_file, "w", encoding="utf-8") as stderr:
        app_process = subprocess.Popen(command, stderr=stderr)
    try:
        run(expected)
        status = app_process.wait(timeout=TIMEOUT)
        if status != 0:
            raise Failure(f"the program exited with status {status}")
    except Failure as e:
        print(f"FAIL: {e}")
        return 1
    finally:
        if app_process.poll() is None:
            app_process.kill()
    return 0


def run(expected):
    pyatspi.Registry.registerEventListener(hear, "object:state-changed:selected",
                                           "object:property-change:accessible-name")
    app = until("the program did not appear on the accessibility bus", program)
    focus("TickWise")
    # A short window, so that only some of the lines show.
    xdotool("windowsize", "--sync", window_id("TickWise"), "640", "150")
    lst = until("the main window shows no list", lambda: (descendants(app, pyatspi.ROLE_LIST) or [None])[0])
    shown = until("the list's items are not the first visible lines", lambda: check_list(lst, expected, 0, None))
    print("The main window:")
    print("\n".join(dump(until("no frame", lambda: app[0]))))

    # A click on the second line selects it, and only it.
    x, y, w, h = extents(lst[1])
    mark = len(heard)
    xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
    until("the clicked line is not the one selected", lambda: check_list(lst, expected, 0, 1))
    until("no event said that the clicked line is selected",
          lambda: heard_since(mark, "object:state-changed:selected", expected[1], 1))
    print("After a click on the second line:")
    print("\n".join(dump(lst)[:4]))

    # The Edit dialog on that line.
    focus("TickWise")
    xdotool("key", "ctrl+e")
    dialog = until("Ctrl+E opened no dialog named Edit",
                   lambda: next((c for c in app if c is not None and c.getRole() == pyatspi.ROLE_DIALOG
                                 and c.name == "Edit"), None))
    print("The Edit dialog:")
    print("\n".join(dump(dialog)))

    def named(role):
        # (name, description) by place, top to bottom and left to right.
        found = [(extents(a)[1], extents(a)[0], a.name, a.description) for a in descendants(dialog, role)]
        return [(name, description) for _, _, name, description in sorted(found)]

    spins = named(pyatspi.ROLE_SPIN_BUTTON)
    fields = ["Hour", "Minute", "Second", "Day", "Month", "Year"]
    want = [(f, "Deadline") for f in fields] + [(f, "Advance") for f in fields]
    if spins[:12] != want or len(spins) != 13 or spins[12][0] != "Sound":
        raise Failure(f"the spin buttons read {spins}, not {want} and Sound")
    entries = [name for name, _ in named(pyatspi.ROLE_TEXT)]
    if entries != ["Message to display"]:
        raise Failure(f"the entry fields read {entries}")
    focus("Edit")
    xdotool("key", "Escape")
    until("Esc did not close the Edit dialog",
          lambda: not any(c is not None and c.getRole() == pyatspi.ROLE_DIALOG for c in app))

    # Down moves the box to the third line, and the selection with it.
    focus("TickWise")
    mark = len(heard)
    xdotool("key", "Down")
    until("Down did not select the third line", lambda: check_list(lst, expected, 0, 2))
    until("no event said that the third line is selected",
          lambda: heard_since(mark, "object:state-changed:selected", expected[2], 1))
    until("no event said that the second line is no longer selected",
          lambda: heard_since(mark, "object:state-changed:selected", expected[1], 0))
    print("After Down:")
    print("\n".join(dump(lst)[:4]))

    # Page Down, the scroll bar's page: the list moves on by a line and the
    # selection goes.
    mark = len(heard)
    xdotool("key", "Next")
    moved = until("the list did not follow the scroll", lambda: check_list(lst, expected, 1, None))
    if len(moved) != len(shown):
        raise Failure(f"{len(shown)} lines showed before the scroll and {len(moved)} after")
    # Each line's new text, and the selection's end on the line that had it.
    for text, _ in moved:
        until(f"no event told of the line now reading {text!r}",
              lambda: heard_since(mark, "object:property-change:accessible-name", text))
    until("no event said that the selection went",
          lambda: [e for e in heard[mark:] if e[0] == "object:state-changed:selected" and e[2] == 0])
    print("After Page Down:")
    print("\n".join(dump(lst)))

    # Nothing is unsaved: Alt+F4 ends the program at once.
    xdotool("key", "alt+F4")


if __name__ == "__main__":
    sys.exit(main())
