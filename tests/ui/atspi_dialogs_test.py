"""Every dialog as a screen reader meets it: the role and name of each control, the control
that has the focus when the dialog opens, and an API key box whose text cannot be read. The
dialogs are shown in turn by the GUI test program; each is closed here with its own button."""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import (application, expect_clean_exit, find, focus_events, focused,  # noqa: E402
                          gui_test_program, press, wait_for, window)

# title, controls (role, name), focused control (role, name), button that closes it
DIALOGS = [
    ("Edit PO translation",
     [("text", "Source text"), ("text", "Plural translation 0"), ("text", "Plural translation 1"),
      ("push button", "OK"), ("push button", "Cancel")],
     ("text", "Plural translation 0"), "Cancel"),
    ("Edit string",
     [("text", "File path"), ("text", "Line"), ("text", "English string"), ("text", "Replacement code"),
      ("text", "Translator context"), ("text", "Translator note"), ("check box", "Use plural form"),
      ("text", "Plural English string"), ("text", "Plural replacement code"),
      ("push button", "OK"), ("push button", "Cancel")],
     ("text", "English string"), "Cancel"),
    ("Language",
     [("combo box", "Language dropdown"), ("text", "Language code"), ("text", "Language name"),
      ("push button", "OK"), ("push button", "Cancel")],
     ("combo box", "Language dropdown"), "Cancel"),
    ("Edit translation",
     [("text", "English string"), ("text", "Translated string"),
      ("push button", "OK"), ("push button", "Cancel")],
     ("text", "Translated string"), "Cancel"),
    ("AI settings",
     [("combo box", "AI provider"), ("text", "AI model"), ("password text", "AI API key"),
      ("push button", "OK"), ("push button", "Cancel")],
     ("combo box", "AI provider"), "Cancel"),
    ("Diff preview", [("text", "Diff preview"), ("push button", "OK")], ("text", "Diff preview"), "OK"),
    ("Diff preview", [("text", "Diff preview"), ("push button", "Apply"), ("push button", "Cancel")],
     ("text", "Diff preview"), "Cancel"),
]


def closed(dialog):
    try:
        states = dialog.getState()
    except Exception:
        return True
    return states.contains(pyatspi.STATE_DEFUNCT) or not states.contains(pyatspi.STATE_SHOWING)


def check_dialog(app, title, controls, expect_focus, closer):
    dialog = wait_for(lambda: window(app, title), what="dialog " + title)
    for role, name in controls:
        assert find(dialog, role, name) is not None, "%s: no %s named %r" % (title, role, name)

    def matches(role, name):
        # A drop-down list's focus lands on its inner toggle button, named like the list.
        return name == expect_focus[1] and (role == expect_focus[0] or
                                            (expect_focus[0] == "combo box" and role == "toggle button"))

    def focus_as_expected():
        control = focused(dialog)
        if control and matches(control.getRoleName(), control.name):
            return True
        return bool(focus_events) and matches(*focus_events[-1])
    try:
        wait_for(focus_as_expected, timeout=5, what="%s: focus on %r" % (title, expect_focus))
    except AssertionError:
        print("focus events:", focus_events[-5:])
        raise

    if title == "Edit translation":
        english = find(dialog, "text", "English string")
        assert not english.getState().contains(pyatspi.STATE_EDITABLE), "the English text is read-only"
        assert english.queryText().getText(0, -1) == "Hello", "and can be read"
    if title == "AI settings":
        key = find(dialog, "password text", "AI API key")
        shown = key.queryText().getText(0, -1)
        assert "sk-secret" not in shown, "the key must not be readable: %r" % shown
    press(find(dialog, "push button", closer))
    wait_for(lambda: closed(dialog), timeout=5, what=title + " to close")
    print("ok:", title, "- focus on", expect_focus)


def main():
    with gui_test_program("ScreenReader.DISABLED_ShowsEachDialogInTurn") as proc:
        app = wait_for(lambda: application(proc.pid), what="the test program on the AT-SPI bus")
        for title, controls, expect_focus, closer in DIALOGS:
            check_dialog(app, title, controls, expect_focus, closer)
        expect_clean_exit(proc)


if __name__ == "__main__":
    main()
