"""Driving the real lingwell program from outside, as a user does: keys through the X server
(xdotool) to whatever window the window manager has focused, and what a screen reader hears and
reads through AT-SPI. Shared by the atspi_outside_*_test.py scripts."""
import argparse
import os
import subprocess
import time

import pyatspi

from atspi_common import _dispatch_events, application, descendants, wait_for, window

FRAME = "Lingwell, by Ashgrove Labs"
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

# The objects that reported gaining the focus, latest last.
focus_log = []


def _on_focus(event):
    if event.detail1:
        focus_log.append(event.source)


pyatspi.Registry.registerEventListener(_on_focus, "object:state-changed:focused")


def _(text):
    """The program's text in the language under test (set by use_catalog)."""
    return _translation(text)


_translation = str


def use_catalog(mo_path):
    """Reads the labels the program shows from its built catalog."""
    import gettext
    global _translation
    with open(mo_path, "rb") as f:
        _translation = gettext.GNUTranslations(f).gettext


def options():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lingwell", required=True)
    parser.add_argument("--ui-tests")
    parser.add_argument("--screenshots", help="folder for screenshots of each screen and dialog")
    parser.add_argument("--window-size", help="WIDTHxHEIGHT of the main window, for the screenshots")
    opts = parser.parse_args()
    global _window_size
    _window_size = opts.window_size
    return opts


_window_size = None


def role_name(obj):
    try:
        return (obj.getRoleName(), obj.name)
    except Exception:
        return ("gone", "")


class Lingwell:
    """One run of the program: its process, its AT-SPI application and main window."""

    def __init__(self, program, args=(), screenshots=None):
        env = dict(os.environ)
        for name in ("LINGWELL_LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
            env.pop(name, None)
        self.screenshots = screenshots
        self.proc = subprocess.Popen([program] + list(args), env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self.app = wait_for(lambda: application(self.proc.pid), what="the program on the AT-SPI bus")
        self.frame = wait_for(lambda: window(self.app, FRAME, roles=("frame",)), what="the main window")
        # The first focus can be given before the program's accessibility bridge is connected,
        # and its event then never reaches us: read the focused state from the window too.
        wait_for(lambda: self._focused_button_at_start(), timeout=10, what="a focused button (focus: %r)"
                 % (role_name(self.focus()),))
        if _window_size:
            self.resize(*_window_size.split("x"))

    def _focused_button_at_start(self):
        obj = self.focus()
        if obj is not None and obj.getRoleName() == "push button":
            return obj
        for d in descendants(self.frame):
            if d.getRoleName() == "push button" and d.getState().contains(pyatspi.STATE_FOCUSED):
                focus_log.append(d)
                return d
        return None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        out, _ = self.proc.communicate(timeout=10)
        return out

    # --- reading -------------------------------------------------------------------------
    def focus(self):
        """The object that last gained the focus and still has it."""
        _dispatch_events()
        for obj in reversed(focus_log):
            try:
                if obj.getState().contains(pyatspi.STATE_FOCUSED):
                    return obj
            except Exception:
                continue
        # A text box can report the focus before its state says so; the latest living one.
        for obj in reversed(focus_log):
            try:
                if obj.getState().contains(pyatspi.STATE_SHOWING) and obj.getRoleName() == "text":
                    return obj
            except Exception:
                continue
            break
        return None

    def wait_focus(self, probe, what, timeout=10):
        def check():
            obj = self.focus()
            return obj if obj is not None and probe(obj) else None
        return wait_for(check, timeout=timeout, what=what + " (focus: %r)" % (role_name(self.focus()),))

    def wait_focus_named(self, role, name, timeout=10):
        return self.wait_focus(lambda o: role_name(o) == (role, name), "focus on %s %r" % (role, name), timeout)

    def dialog(self, name, roles=("dialog", "frame", "alert", "file chooser")):
        return wait_for(lambda: window(self.app, name, roles=roles), what="the window %r" % name)

    def active_window(self):
        for child in self.app:
            try:
                if child.getState().contains(pyatspi.STATE_ACTIVE):
                    return child
            except Exception:
                pass
        return None

    # --- acting --------------------------------------------------------------------------
    def keys(self, *names):
        for name in names:
            subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
            time.sleep(0.08)
        _dispatch_events()

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "15", "--clearmodifiers", text], check=True)
        time.sleep(0.1)

    def tab_to(self, role, name, limit=40):
        """Presses Tab until the control (role, name) has the focus."""
        for _ in range(limit):
            if role_name(self.focus()) == (role, name):
                return self.focus()
            self.keys("Tab")
            time.sleep(0.05)
        raise AssertionError("Tab never reached %s %r" % (role, name))

    def activate(self, role, name):
        """Tabs to a button and presses Space on it, as a keyboard user does. (An AT-SPI action
        would not return until a modal window it opened has closed.)"""
        self.tab_to(role, name)
        self.keys("space")

    def choose_folder(self, path):
        """In an open folder or file chooser: Ctrl+L, the path, Enter, as a keyboard user does."""
        self.keys("ctrl+l")
        time.sleep(0.3)
        self.keys("ctrl+a")
        self.type(path)
        time.sleep(0.3)
        self.keys("Return")

    def load_folder(self, path):
        self.activate("push button", _("Load project folder"))
        chooser = self.dialog(_("Choose a project folder"))
        self.wait_focus(lambda o: True, "the focus inside the folder chooser")
        self.choose_folder(path)
        wait_for(lambda: find_showing(self.frame, "push button", _("Sort/filter")), timeout=20,
                 what="the review screen after loading %s" % path)
        return chooser

    def screenshot(self, name):
        if not self.screenshots:
            return
        os.makedirs(self.screenshots, exist_ok=True)
        time.sleep(0.3)
        subprocess.run(["import", "-window", "root", os.path.join(self.screenshots, name + ".png")], check=True)

    def resize(self, width, height):
        """The main window at this size, through the window manager."""
        active = subprocess.run(["xdotool", "getactivewindow"], check=True, capture_output=True, text=True).stdout.strip()
        subprocess.run(["xdotool", "windowsize", active, str(width), str(height), "windowmove", active, "0", "0"],
                       check=True)
        time.sleep(0.5)


def find_showing(obj, role=None, name=None):
    for d in descendants(obj):
        try:
            if (role is None or d.getRoleName() == role) and (name is None or d.name == name) \
                    and d.getState().contains(pyatspi.STATE_SHOWING):
                return d
        except Exception:
            continue
    return None


def tab_walk(run, limit=60):
    """Presses Tab from the focused control until the focus comes back to it; returns the
    (role, name) of every stop in order, the first included once."""
    return [role_name(o) for o in tab_stops(run, limit)]


def tab_stops(run, limit=60):
    """The accessible objects tab_walk passes."""
    first = run.focus()
    assert first is not None, "nothing has the focus"
    stops = [first]
    for _ in range(limit):
        before = len(focus_log)
        run.keys("Tab")
        wait_for(lambda: len(focus_log) > before and run.focus() is not None, timeout=5,
                 what="the focus to move on Tab from %r" % (role_name(stops[-1]),))
        time.sleep(0.05)
        now = run.focus()
        if now == first or role_name(now) == role_name(first) and now.getIndexInParent() == first.getIndexInParent():
            return stops
        stops.append(now)
    raise AssertionError("Tab never came back: %r" % ([role_name(o) for o in stops],))


def value_of(obj):
    """What a screen reader reads as the value of a text box or drop-down list (None for other
    controls): the text, or the chosen entry of the list the focused button belongs to."""
    role = obj.getRoleName()
    if role in ("text", "password text", "entry"):
        t = obj.queryText()
        return t.getText(0, t.characterCount)
    if role in ("combo box", "toggle button"):
        combo = obj
        while combo is not None and combo.getRoleName() != "combo box":
            combo = combo.parent
        if combo is None:
            return None
        for d in [combo] + list(descendants(combo)):
            try:
                sel = d.querySelection()
                if sel.nSelectedChildren > 0 and sel.getSelectedChild(0).getRoleName() == "menu item":
                    return sel.getSelectedChild(0).name
            except NotImplementedError:
                continue
        return None
    return None


def walk_screen(run, expected=None):
    """Tabs around the focused window once: every stop has a name, text boxes and drop-down lists
    a readable value, none is reached twice, and Tab comes back to the first. Returns the
    (role, name) stops; compares them with `expected` when given."""
    first = run.focus()
    assert first is not None, "nothing has the focus"
    objects = tab_stops(run)
    stops = [role_name(o) for o in objects]
    for obj, (role, name) in zip(objects, stops):
        assert name, "a Tab stop without a name: %r in %r" % (role, stops)
        if role in ("text", "password text", "toggle button", "combo box"):
            assert value_of(obj) is not None, "%s %r reads no value" % (role, name)
    assert len(set(stops)) == len(stops), "a control is reached twice: %r" % (stops,)
    if expected is not None:
        assert stops == expected, "Tab order %r, expected %r" % (stops, expected)
    return stops


def expect_value(run, role, name, value):
    obj = run.tab_to(role, name)
    got = value_of(obj)
    assert got == value, "%s %r reads %r, expected %r" % (role, name, got, value)


def selected_rows(table):
    return list(table.queryTable().getSelectedRows())


def pop_up(run):
    """The pop-up menu window of the program, once it shows."""
    return wait_for(lambda: next((c for c in run.app if c.getRoleName() == "window" and c.childCount
                                  and c[0].getRoleName() == "menu"), None), what="the pop-up menu")


def choose(run, item):
    """Down through the open pop-up menu to `item`, then Enter."""
    menu = pop_up(run)[0]
    for _ in range(10):
        time.sleep(0.15)
        current = [m.name for m in menu if m.getState().contains(pyatspi.STATE_SELECTED) or
                   m.getState().contains(pyatspi.STATE_ARMED) or m.getState().contains(pyatspi.STATE_FOCUSED)]
        if current == [item]:
            run.keys("Return")
            return
        run.keys("Down")
    raise AssertionError("no menu item %r" % item)
