# SPDX-License-Identifier: MIT
# Prints where the running program's list shows its lines, as the
# accessibility bus tells it: "TOP HEIGHT", the first line's top and the
# line height in screen pixels, once the list shows exactly LINES lines;
# with SELECTED, waits also until line SELECTED (from 0) alone is selected.
# Gives up after 15 seconds, saying what it waited for.
# usage: list_lines.py LINES [SELECTED]
import sys
import time

import pyatspi

TIMEOUT = 15


def list_items():
    app = next((a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "TickWise"), None)
    if app is None:
        return None
    lists = pyatspi.findAllDescendants(app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LIST)
    return list(lists[0]) if lists else None


def selected(item):
    return item.getState().contains(pyatspi.STATE_SELECTED)


def main():
    wanted = int(sys.argv[1])
    selection = int(sys.argv[2]) if len(sys.argv) > 2 else None
    deadline = time.monotonic() + TIMEOUT
    last = None
    while time.monotonic() < deadline:
        try:
            items = list_items()
            if items is not None and len(items) == wanted:
                marks = [selected(item) for item in items]
                if selection is None or marks == [i == selection for i in range(len(items))]:
                    first = items[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    second = items[1].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    print(first.y, second.y - first.y)
                    return 0
                last = marks
            else:
                last = [item.name for item in items] if items is not None else None
        except Exception as e:  # an object going away while it is read
            last = e
        time.sleep(0.05)
    what = f"{wanted} lines in the list" + (f" with line {selection} alone selected" if selection is not None else "")
    print(f"timed out waiting for {what} on the accessibility bus (last seen: {last!r})", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
