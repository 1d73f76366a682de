#!/usr/bin/python3
# Reads the desktop's accessibility tree as a screen reader does (AT-SPI, in
# a process of its own) and prints every element of the application whose
# process id is given: its role, name, extents on the screen and actions,
# one line each. Used by the chrome tests.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ROLES = ("push button", "slider", "link", "label", "static", "heading", "image")


def walk(node, depth, out):
    if node is None or depth > 40:
        return
    try:
        role = node.get_role_name()
        name = node.get_name() or ""
    except Exception:
        return
    if name and role in ROLES:
        box = node.get_extents(Atspi.CoordType.SCREEN)
        action = node.get_action_iface()
        actions = [action.get_action_name(i) for i in range(action.get_n_actions())] if action else []
        out.append(f"{role}|{name}|{box.x},{box.y},{box.width},{box.height}|{','.join(actions)}")
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    out = []
    # The application registers itself once its loop runs: wait a little.
    deadline = time.monotonic() + 10
    while not out and time.monotonic() < deadline:
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == pid:
                walk(app, 0, out)
        if not out:
            time.sleep(0.2)
    print("\n".join(out))


main()
