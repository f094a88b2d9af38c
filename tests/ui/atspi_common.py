"""What the screen-reader tests share: finding an application, its windows and controls through
AT-SPI as a screen reader does, and waiting for them."""
import argparse
import contextlib
import subprocess
import time

import pyatspi
from gi.repository import GLib

# (role, name) of every object that reported gaining the focus, in order. A screen reader hears
# these events; the focused state alone misses a combo box, whose inner button takes the focus.
focus_events = []


def _on_focus(event):
    if event.detail1:
        try:
            focus_events.append((event.source.getRoleName(), event.source.name))
        except Exception:
            pass


def listen_for_focus():
    pyatspi.Registry.registerEventListener(_on_focus, "object:state-changed:focused")


def _dispatch_events():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(probe, timeout=15.0, what="condition"):
    """Polls `probe` until it returns something true; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception:  # the tree changes under us while windows open and close
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        _dispatch_events()
        time.sleep(0.05)


def application(pid):
    """The accessible application of process `pid`, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def descendants(obj):
    for child in obj:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(obj, role=None, name=None):
    """The first descendant with this role name (as pyatspi spells it) and name."""
    for d in descendants(obj):
        if (role is None or d.getRoleName() == role) and (name is None or d.name == name):
            return d
    return None


def focused(obj):
    """The descendant of `obj` that has the keyboard focus, or None."""
    for d in descendants(obj):
        if d.getState().contains(pyatspi.STATE_FOCUSED):
            return d
    return None


def window(app, name, roles=("frame", "dialog")):
    """A top-level window of `app` by name, once it is showing (GTK gives dialogs the frame role)."""
    for child in app:
        if child is not None and child.getRoleName() in roles and child.name == name \
                and child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    return None


def press(button):
    """Activates a button as a screen reader's "click" does."""
    button.queryAction().doAction(0)


def table_named(obj, name):
    """The list named `name` inside `obj`, whichever table role the toolkit gives it, or None."""
    for role in ("tree table", "table", "tree"):
        found = find(obj, role, name)
        if found is not None:
            return found
    return None


def row_texts(table, row):
    """The texts of one row's cells, as a screen reader reads them."""
    t = table.queryTable()
    return [t.getAccessibleAt(row, column).name for column in range(t.nColumns)]


@contextlib.contextmanager
def gui_test_program(gtest_filter):
    """Takes the test's command line, listens for focus events and runs the disabled GUI test
    `gtest_filter` of the --ui-tests program; yields the process, which is killed (its output
    printed) if it is still running at the end."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--lingwell")
    parser.add_argument("--ui-tests", required=True)
    opts = parser.parse_args()
    listen_for_focus()
    proc = subprocess.Popen([opts.ui_tests, "--gtest_also_run_disabled_tests", "--gtest_filter=" + gtest_filter],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        yield proc
    finally:
        if proc.poll() is None:
            proc.kill()
            out, _ = proc.communicate()
            print(out)


def expect_clean_exit(proc):
    """Waits for the GUI test program to end and fails unless it passed."""
    out, _ = proc.communicate(timeout=20)
    assert proc.returncode == 0, out
