"""The load screen and the file and folder choosers of the real program, driven from outside with
the keyboard: Tab goes round the five buttons in order; each chooser takes a typed path (Ctrl+L,
the path, Enter) and chooses exactly that file or folder, the next one starting where the last
one chose; the question about wrapped strings is named after its caption; the catalog editor
opens from a typed path and is named and walked, an entry is edited in it from the keyboard, and
closing it then asks first; `--lang de` shows every screen in German, the toolkit's stock
buttons, the pop-up menus and the Yes/No cells included."""
import gettext
import os
import shutil
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import outside_session  # noqa: E402
from atspi_common import descendants, row_texts, table_named, wait_for  # noqa: E402
from outside_session import FIXTURES, Lingwell, _, find_showing, options, pop_up, value_of, walk_screen  # noqa: E402,E501

LOAD = ["Load Python file", "Load project folder", "Edit .po / .pot catalog", "Restore latest generated backup", "Exit"]


def expect_shown(window, role, label, where):
    wait_for(lambda: find_showing(window, role, label), timeout=5, what=where % label)


def findings(run):
    table = wait_for(lambda: table_named(run.frame, _("Strings found")), what="the findings list")
    wait_for(lambda: table.queryTable().nRows > 0, what="findings")
    return sorted({row_texts(table, r)[2] for r in range(table.queryTable().nRows)})


def back_to_load_screen(run):
    run.tab_to("push button", _("Cancel"))
    run.keys("space")
    run.wait_focus_named("push button", _("Load Python file"))


def choose(run, button, title, path):
    run.tab_to("push button", _(button))
    run.keys("space")
    run.dialog(_(title))
    run.wait_focus(lambda o: True, "the focus in the chooser")
    run.choose_folder(path)


def edit_entry_and_close(run, editor, copy, original):
    """From the filter box: one row left, Down and Enter open its entry dialog, which is named and
    walked; the typed translation reaches the list. Escape then asks before the edit is dropped:
    Enter keeps editing, Discard closes the editor and nothing is written."""
    run.wait_focus_named("text", "Filter PO translations")
    run.type("First line")
    table = table_named(editor, "PO translations")
    wait_for(lambda: table.queryTable().nRows == 1, timeout=5, what="one row left")
    run.keys("Tab", "Down", "Return")
    run.dialog("Edit PO translation")
    run.wait_focus_named("text", "Translation")
    run.screenshot("catalog_entry")
    stops = walk_screen(run)
    for stop in [("text", "Translation"), ("push button", "OK"), ("push button", "Cancel")]:
        assert stop in stops, (stop, stops)
    # The box opens with its translation selected: typing replaces it, Enter presses OK, and the
    # edited row has the keyboard again.
    run.tab_to("text", "Translation")
    run.keys("ctrl+a")
    run.type("Neu")
    run.activate("push button", "OK")
    wait_for(lambda: row_texts(table, 0)[1] == "Neu", timeout=5, what="the typed translation in the list")
    run.wait_focus_named("table cell", row_texts(table, 0)[0])
    run.keys("Return")
    run.dialog("Edit PO translation")
    box = run.wait_focus_named("text", "Translation")
    text = box.queryText()
    assert text.getNSelections() == 1 and text.getSelection(0) == (0, text.characterCount), \
        "the translation opens selected"
    run.type("Neuer")
    run.keys("Return")
    wait_for(lambda: row_texts(table, 0)[1] == "Neuer", timeout=5, what="Enter confirming the typed translation")
    run.wait_focus_named("table cell", row_texts(table, 0)[0])
    # The next Tab stop reads the selected entry's warnings in full, however narrow the column.
    run.keys("Tab")
    details = run.wait_focus_named("text", "Warnings of the selected entry")
    assert value_of(details) == row_texts(table, 0)[3].replace("; ", "\n") or \
        value_of(details) == "No warnings." and not row_texts(table, 0)[3], (value_of(details), row_texts(table, 0))
    run.screenshot("catalog_entry_warnings")
    run.keys("shift+Tab")
    run.wait_focus(lambda o: o.getRoleName() in ("table", "table cell"), "the list again")
    print("ok: entry dialog", stops, "; warnings:", value_of(details))

    run.keys("Escape")
    question = run.dialog("Unsaved changes", roles=("alert", "dialog"))
    run.wait_focus_named("push button", "Keep editing")
    assert find_showing(question, "push button", "Discard") is not None
    run.screenshot("catalog_discard_question")
    run.keys("Return")
    run.wait_focus(lambda o: o.getRoleName() in ("table", "table cell", "text"), "the focus back in the editor")
    assert row_texts(table, 0)[1] == "Neuer"
    run.keys("Escape")
    run.dialog("Unsaved changes", roles=("alert", "dialog"))
    run.activate("push button", "Discard")
    with open(copy, "rb") as a, open(original, "rb") as b:
        assert a.read() == b.read(), "a discarded edit is written nowhere"
    print("ok: closing the editor with an edit asks first; Enter keeps editing")


def english(opts, project):
    run = Lingwell(opts.lingwell, screenshots=opts.screenshots)
    try:
        run.screenshot("load")
        stops = walk_screen(run, [("push button", n) for n in LOAD])
        print("ok: load screen", stops)

        choose(run, "Load Python file", "Choose a Python file", os.path.join(project, "app.py"))
        assert findings(run) == ["app.py"], findings(run)
        print("ok: a typed file path chooses the file")
        back_to_load_screen(run)

        # The folder chooser starts in the folder chosen from last: a relative path is enough.
        choose(run, "Load project folder", "Choose a project folder", project)
        assert findings(run) == ["app.py", os.path.join("pkg", "dialogs.py")], findings(run)
        print("ok: a typed folder path chooses the folder itself")
        back_to_load_screen(run)

        choose(run, "Load project folder", "Choose a project folder", os.path.join(FIXTURES, "review_project",
                                                                                 "wrapped"))
        alert = run.dialog("Wrapped strings detected", roles=("alert", "dialog"))
        assert alert.getRoleName() == "alert", alert.getRoleName()
        run.screenshot("wrapped_question")
        run.keys("Escape")
        run.wait_focus_named("push button", "Load project folder")
        print("ok: the wrapped-strings question is named after its caption")

        po = os.path.join(FIXTURES, "catalogs", "de", "LC_MESSAGES", "messages.po")
        copy = os.path.join(tempfile.mkdtemp(), "messages.po")
        shutil.copy(po, copy)
        choose(run, "Edit .po / .pot catalog", "Open .po or .pot file", copy)
        editor = run.dialog("Edit PO file - messages.po")
        run.wait_focus_named("text", "Filter PO translations")
        run.screenshot("catalog_editor")
        stops = walk_screen(run)
        assert ("table", "PO translations") in stops or any(r == "table cell" for r, _n in stops), stops
        print("ok: catalog editor", stops, editor.name)
        edit_entry_and_close(run, editor, copy, po)
        run.wait_focus_named("push button", "Edit .po / .pot catalog")
    finally:
        out = run.close()
        if sys.exc_info()[0] is not None:
            print(out[-3000:])


REVIEW_MENU = ["View source context", "Edit", "Delete", "Enable", "Disable", "Toggle use", "Toggle plural"]


def buttons(window):
    return sorted(b.name for b in descendants(window) if b.getRoleName() == "push button" and
                  b.getState().contains(pyatspi.STATE_SHOWING))


def menu_items(run):
    """The items of the pop-up menu opened with the Menu key; the menu is closed again."""
    run.keys("Menu")
    names = [m.name for m in pop_up(run)[0]]
    run.keys("Escape")
    wait_for(lambda: not any(c.getRoleName() == "window" and c.childCount for c in run.app), what="the menu to close")
    return names


def german(opts, project):
    """A sample of labels of each screen and dialog, read through AT-SPI, in German: the
    toolkit's stock buttons of the choosers, dialogs and message boxes, the pop-up menus and the
    Yes/No cells included."""
    locale = os.path.join(os.path.dirname(opts.lingwell), "locale", "de", "LC_MESSAGES")
    outside_session.use_catalog(os.path.join(locale, "messages.mo"))
    assert _("Load project folder") != "Load project folder", "the built German catalog translates nothing"
    with open(os.path.join(locale, "wxstd.mo"), "rb") as f:
        wx_german = gettext.GNUTranslations(f).gettext

    def stock(label):
        return wx_german(label).replace("&", "")
    assert stock("&Cancel") != "Cancel", "the toolkit's German catalog translates nothing"
    run = Lingwell(opts.lingwell, ["--lang", "de"], screenshots=opts.screenshots and opts.screenshots + "/de")
    try:
        for label in LOAD:
            expect_shown(run.frame, "push button", _(label), "load screen: no %r")
        run.screenshot("load")
        run.activate("push button", _("Load project folder"))
        chooser = run.dialog(_("Choose a project folder"))
        wait_for(lambda: stock("&Cancel") in buttons(chooser) and _("_Open").replace("_", "") in buttons(chooser),
                 timeout=5, what="the chooser's Cancel and Open in German (%r)" % (buttons(chooser),))
        run.screenshot("folder_chooser")
        run.wait_focus(lambda o: True, "the focus inside the folder chooser")
        run.choose_folder(project)
        try:
            wait_for(lambda: find_showing(run.frame, "push button", _("Sort/filter")), timeout=20,
                     what="the review screen")
        except AssertionError:
            run.screenshot("failed_load")
            raise
        for role, label in [("push button", "Sort/filter"), ("text", "Filter strings"), ("push button", "Add string"),
                            ("push button", "Rescan source"), ("push button", "Languages")]:
            expect_shown(run.frame, role, _(label), "review screen: no %r")
        run.screenshot("review")
        table = table_named(run.frame, _("Strings found"))
        assert {row_texts(table, r)[0] for r in range(table.queryTable().nRows)} <= {_("Yes"), _("No")}, \
            row_texts(table, 0)
        assert _("Yes") != "Yes"
        run.tab_to("text", _("Filter strings"))
        run.keys("Tab")
        run.wait_focus(lambda o: o.getRoleName() in ("table", "table cell"), "the findings list")
        assert menu_items(run) == [_(item) for item in REVIEW_MENU], menu_items(run)
        run.activate("push button", _("Rescan source"))
        alert = run.dialog(_("Rescan source"), roles=("alert", "dialog"))
        wait_for(lambda: buttons(alert) == sorted([stock("&Yes"), stock("&No")]), timeout=5,
                 what="the question's Yes and No in German (%r)" % (buttons(alert),))
        run.screenshot("rescan_question")
        run.keys("Escape")
        run.wait_focus_named("push button", _("Rescan source"))
        print("ok: German stock buttons in the chooser and the question, German menu and cells")
        run.tab_to("push button", _("Sort/filter"))
        run.keys("space")
        dialog = run.dialog(_("Sort/filter strings"))
        for label in ("Show", "Confidence", "Sort by"):
            expect_shown(dialog, "combo box", _(label), "sort/filter: no %r")
        outside_session.expect_value(run, "toggle button", _("Sort by"), _("File order"))
        run.screenshot("sort_filter")
        run.keys("Escape")
        run.tab_to("push button", _("Languages"))
        run.keys("space")
        wait_for(lambda: table_named(run.frame, _("Languages")) or find_showing(run.frame, "push button",
                                                                                _("Add language")),
                 what="the languages screen")
        for label in ("Add language", "Open language", "Import .po", "Save", "Back"):
            expect_shown(run.frame, "push button", _(label), "languages screen: no %r")
        run.screenshot("languages")
        run.tab_to("push button", _("Add language"))
        run.keys("space")
        dialog = run.dialog(_("Language"))
        for role, label in [("text", "Language code"), ("text", "Language name")]:
            expect_shown(dialog, role, _(label), "language dialog: no %r")
        assert buttons(dialog) == sorted([stock("&Cancel"), stock("&OK")]), buttons(dialog)
        run.screenshot("add_language")
        run.activate("push button", stock("&OK"))
        languages = wait_for(lambda: table_named(run.frame, _("Languages")), what="the languages list")
        wait_for(lambda: languages.queryTable().nRows == 1, what="the added language")
        run.tab_to("text", _("Filter languages"))
        run.keys("Tab")
        run.wait_focus(lambda o: o.getRoleName() in ("table", "table cell"), "the languages list")
        assert menu_items(run) == [_("Open"), _("Rename"), _("Delete")], menu_items(run)
        print("ok: --lang de shows the screens and dialogs in German")
    finally:
        out = run.close()
        if sys.exc_info()[0] is not None:
            print(out[-3000:])


def main():
    opts = options()
    project = os.path.join(FIXTURES, "review_project", "plain")
    english(opts, project)
    german(opts, project)


if __name__ == "__main__":
    main()
