"""The languages and translation screens of the real program, driven from outside with the
keyboard and read as a screen reader reads them: Tab order and names on the screens and in the
add-language, edit-translation and AI settings dialogs (whose model box has one Tab stop); the
languages list's pop-up menu opens its dialog with the keyboard focus in it; a new or renamed
language's row is selected, a deleted one leaves the next selected; the translation screen's
columns fit the window."""
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import row_texts, table_named, wait_for  # noqa: E402
from outside_session import (FIXTURES, Lingwell, choose, find_showing, options, role_name,  # noqa: E402
                             selected_rows, value_of, walk_screen)


def into_list(run):
    for _ in range(12):
        if role_name(run.focus())[0] in ("table", "table cell"):
            return
        run.keys("Tab")
        time.sleep(0.05)
    raise AssertionError("Tab never reached the list")


def add_language(run, code, name):
    run.tab_to("push button", "Add language")
    run.keys("space")
    run.dialog("Language")
    run.wait_focus(lambda o: o.getRoleName() in ("toggle button", "combo box"), "the language drop-down")
    run.tab_to("text", "Language code")
    run.keys("ctrl+a")
    run.type(code)
    run.tab_to("text", "Language name")
    run.keys("ctrl+a")
    run.type(name)
    run.tab_to("push button", "OK")
    run.keys("space")
    run.wait_focus(lambda o: o.getRoleName() in ("table cell", "table", "push button"), "the languages screen")


def main():
    opts = options()
    run = Lingwell(opts.lingwell, screenshots=opts.screenshots)
    try:
        run.load_folder(os.path.join(FIXTURES, "review_project", "plain"))
        run.tab_to("push button", "Languages")
        run.keys("space")
        table = wait_for(lambda: table_named(run.frame, "Languages"), what="the languages list")
        run.wait_focus(lambda o: True, "the focus on the languages screen")

        # The add dialog: named controls, the drop-down reads its value.
        run.tab_to("push button", "Add language")
        run.keys("space")
        run.dialog("Language")
        first = run.wait_focus(lambda o: o.getRoleName() in ("toggle button", "combo box"), "the drop-down")
        assert value_of(first), "the language drop-down reads no value"
        run.screenshot("add_language")
        print("ok: add language", walk_screen(run))
        run.keys("Escape")
        run.wait_focus_named("push button", "Add language")

        add_language(run, "de", "German")
        wait_for(lambda: table.queryTable().nRows == 1 and selected_rows(table) == [0], what="German selected")
        add_language(run, "fr", "French")
        add_language(run, "it", "Italian")
        wait_for(lambda: table.queryTable().nRows == 3 and selected_rows(table) == [2], what="Italian selected")
        run.screenshot("languages")
        stops = walk_screen(run)
        assert stops[0][0] in ("text", "table", "table cell", "push button"), stops
        print("ok: languages screen", stops)

        # The pop-up menu's Rename opens its dialog with the focus in it.
        into_list(run)
        run.keys("Up")
        wait_for(lambda: selected_rows(table) == [1], what="French selected")
        run.wait_focus(lambda o: o.getRoleName() in ("table cell", "table"), "the list")
        run.keys("Menu")
        choose(run, "Rename")
        rename = run.dialog("Language")
        run.wait_focus(lambda o: o.getRoleName() in ("toggle button", "combo box", "text"), "a control of the dialog")
        assert rename.getState().contains(pyatspi.STATE_ACTIVE), "the rename dialog is not the active window"
        run.tab_to("text", "Language name")
        run.keys("ctrl+a")
        run.type("Francais")
        run.tab_to("push button", "OK")
        run.keys("space")
        wait_for(lambda: row_texts(table, 1)[1] == "Francais" and selected_rows(table) == [1],
                 what="the renamed row selected")
        print("ok: rename from the pop-up menu")

        # Delete from the pop-up menu: the confirmation has the focus; the next row is selected.
        into_list(run)
        run.keys("Menu")
        choose(run, "Delete")
        alert = wait_for(lambda: next((c for c in run.app if c.getRoleName() == "alert"), None), what="the question")
        question = alert.name
        assert question, "the question has no name"
        run.wait_focus(lambda o: o.getRoleName() == "push button", "a button of the question")
        run.tab_to("push button", "Yes")
        run.keys("space")
        wait_for(lambda: table.queryTable().nRows == 2 and selected_rows(table) == [1], what="Italian selected")
        print("ok: delete from the pop-up menu:", question)

        # The translation screen: columns that fit, named controls.
        run.tab_to("push button", "Open language")
        run.keys("space")
        rows = wait_for(lambda: table_named(run.frame, "Translations"), what="the translations list")
        wait_for(lambda: rows.queryTable().nRows > 0, what="translation rows")
        run.wait_focus(lambda o: True, "the focus on the translation screen")
        run.screenshot("translations")
        tx, _, tw, _ = rows.queryComponent().getExtents(0)
        t = rows.queryTable()
        right = max(sum(t.getColumnHeader(c).queryComponent().getExtents(0)[i] for i in (0, 2))
                    for c in range(t.nColumns))
        assert right <= tx + tw + 2, "columns end at %d, the list at %d" % (right, tx + tw)
        warnings = t.getColumnHeader(t.nColumns - 1).queryComponent().getExtents(0)
        assert warnings[2] >= 200, "the Warnings column is %d px wide" % warnings[2]
        stops = walk_screen(run)
        print("ok: translation screen", stops)

        # Edit the third row: afterwards it is still the selected one.
        into_list(run)
        run.keys("Down", "Down")
        wait_for(lambda: selected_rows(rows) == [2], what="the third translation selected")
        run.tab_to("push button", "Edit translation")
        run.keys("space")
        run.dialog("Edit translation")
        run.wait_focus(lambda o: o.getRoleName() == "text", "the translation box")
        run.screenshot("edit_translation")
        print("ok: edit translation", walk_screen(run))
        run.tab_to("text", "Translated string")
        run.keys("ctrl+a")
        run.type("Pronto")
        run.tab_to("push button", "OK")
        run.keys("space")
        wait_for(lambda: row_texts(rows, 2)[1] == "Pronto" and selected_rows(rows) == [2],
                 what="the edited translation row selected")
        # The keyboard is on the edited row: a screen reader hears it, and Down moves on from it.
        edited = row_texts(rows, 2)[0]
        run.wait_focus_named("table cell", edited)
        run.keys("Down")
        run.wait_focus_named("table cell", row_texts(rows, 3)[0])
        assert selected_rows(rows) == [3], selected_rows(rows)
        # Enter on a row edits it; Enter in the dialog presses OK, on the row again afterwards.
        run.keys("Up", "Return")
        run.dialog("Edit translation")
        run.wait_focus_named("text", "Translated string")
        run.type("Subito")
        run.keys("Return")
        wait_for(lambda: row_texts(rows, 2)[1] == "Subito", what="the typed translation replacing the old one")
        run.wait_focus_named("table cell", edited)
        print("ok: the edited translation row keeps the keyboard; Enter edits and confirms")

        # AI settings: provider, model and key, one Tab stop each.
        run.tab_to("push button", "AI settings")
        run.keys("space")
        run.dialog("AI settings")
        run.wait_focus_named("toggle button", "AI provider")
        run.screenshot("ai_settings")
        stops = walk_screen(run)
        assert stops == [("toggle button", "AI provider"), ("text", "AI model"), ("password text", "AI API key"),
                         ("push button", "Cancel"), ("push button", "OK")], stops
        assert value_of(run.focus()) == "OpenAI", value_of(run.focus())
        print("ok: AI settings", stops)
        run.keys("Escape")
        run.wait_focus_named("push button", "AI settings")
    finally:
        out = run.close()
        if sys.exc_info()[0] is not None:
            print(out[-3000:])


if __name__ == "__main__":
    main()
