"""The review screen of the real program, driven from outside with the keyboard and read as a
screen reader reads it: the folder chooser takes a typed path; Tab follows the reading order
(Sort/filter above the filter box); a list that gets the focus selects its focused row and
Shift+Tab leaves it for the previous control; the Menu key and Shift+F10 open the pop-up at the
focused row; the sort/filter choices are named and read their values; "Edit string" reaches the
plural check box after the plural fields; the edited row stays selected, a deleted one leaves the
next selected; message boxes are named after their captions; the source-context title and the
diff preview."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import row_texts, table_named, wait_for  # noqa: E402
from outside_session import (FIXTURES, Lingwell, choose, expect_value, find_showing, options,  # noqa: E402
                             pop_up, role_name, selected_rows, walk_screen)

BUTTONS = [("push button", n) for n in
           ("Add string", "Rescan source", "Preview diff", "Apply generated output", "Languages", "Cancel")]


# "Edit string" from the top: the plural check box is drawn below the plural fields.
EDIT_STRING = [("text", n) for n in ("File path", "Line", "English string", "Replacement code", "Translator context",
                                     "Translator note", "Plural English string", "Plural replacement code")] + \
    [("check box", "Use plural form"), ("push button", "Cancel"), ("push button", "OK")]


def rotated(stops, first):
    """The round of Tab stops read from `first` on."""
    at = stops.index(first)
    return stops[at:] + stops[:at]


def expect_menu_at_row(run, table, row, key):
    run.keys(key)
    menu = pop_up(run)
    mx, my, _, _ = menu.queryComponent().getExtents(0)
    cx, cy, cw, ch = table.queryTable().getAccessibleAt(row, 0).queryComponent().getExtents(0)
    tx, ty, tw, th = table.queryComponent().getExtents(0)
    assert tx <= mx <= tx + tw and cy - ch <= my <= cy + 2 * ch, \
        "%s: menu at %r, focused row at %r" % (key, (mx, my), (cx, cy, cw, ch))
    run.keys("Escape")
    wait_for(lambda: not any(c.getRoleName() == "window" and c.childCount for c in run.app), what="the menu to close")


def main():
    opts = options()
    run = Lingwell(opts.lingwell, screenshots=opts.screenshots)
    try:
        run.load_folder(os.path.join(FIXTURES, "review_project", "plain"))
        table = wait_for(lambda: table_named(run.frame, "Strings found"), what="the findings list")
        wait_for(lambda: table.queryTable().nRows == 9, what="nine findings")
        assert row_texts(table, 0)[2] == "app.py", "the chosen folder, not its first subfolder"
        run.wait_focus_named("push button", "Sort/filter")
        run.screenshot("review")

        # Into the list with nothing selected: the focused row becomes the selection.
        assert selected_rows(table) == [], selected_rows(table)
        run.tab_to("text", "Filter strings")
        run.keys("Tab")
        wait_for(lambda: selected_rows(table) == [0], what="row 0 selected on entering the list")
        run.keys("Down", "Down")
        wait_for(lambda: selected_rows(table) == [2], what="Down, Down selecting row 2")
        run.keys("shift+Tab")
        run.wait_focus_named("text", "Filter strings")
        run.keys("Tab")
        run.wait_focus(lambda o: o.getRoleName() in ("table cell", "table"), "the list again")
        assert selected_rows(table) == [2], selected_rows(table)
        print("ok: list focus selects, Shift+Tab leaves the list")

        run.keys("shift+Tab", "shift+Tab")
        run.wait_focus_named("push button", "Sort/filter")
        stops = walk_screen(run)
        assert stops[:2] == [("push button", "Sort/filter"), ("text", "Filter strings")], stops
        assert stops[2][0] in ("table cell", "table") and stops[3:] == BUTTONS, stops
        print("ok: review screen Tab order", stops)

        run.tab_to("text", "Filter strings")
        run.keys("Tab")

        expect_menu_at_row(run, table, 2, "Menu")
        expect_menu_at_row(run, table, 2, "shift+F10")
        print("ok: keyboard pop-up menu at the focused row")

        # Edit string: Tab order as drawn; the edited row stays selected and focused.
        run.keys("Return")
        edit = run.dialog("Edit string")
        run.wait_focus_named("text", "English string")
        run.screenshot("edit_string")
        stops = walk_screen(run)
        assert rotated(stops, ("text", "File path")) == EDIT_STRING, stops
        run.keys("ctrl+a")
        run.type("Edited text")
        run.tab_to("push button", "OK")
        run.keys("space")
        wait_for(lambda: not edit.getState().contains(__import__("pyatspi").STATE_SHOWING) or
                 run.dialog("Lingwell, by Ashgrove Labs", roles=("frame",)), what="the dialog to close")
        edited = wait_for(lambda: next((r for r in range(table.queryTable().nRows)
                                        if row_texts(table, r)[4] == "Edited text"), None), what="the edited row")
        wait_for(lambda: selected_rows(table) == [edited], what="the edited row selected")
        run.wait_focus(lambda o: o.getRoleName() in ("table cell", "table"), "the list after the edit")
        print("ok: edit keeps the row selected", edited)

        # Sort/filter: three named choices that read their values.
        run.keys("shift+Tab", "shift+Tab")
        run.tab_to("push button", "Sort/filter")
        run.keys("space")
        run.dialog("Sort/filter strings")
        run.wait_focus_named("toggle button", "Show")
        run.screenshot("sort_filter")
        stops = walk_screen(run)
        assert [s for s in stops if s[0] == "toggle button"] == [("toggle button", n) for n in
                                                                ("Show", "Confidence", "Sort by")], stops
        expect_value(run, "toggle button", "Show", "All")
        expect_value(run, "toggle button", "Confidence", "All")
        expect_value(run, "toggle button", "Sort by", "File order")
        run.keys("Escape")
        run.wait_focus_named("push button", "Sort/filter")
        print("ok: sort/filter choices named, values read")

        # Message boxes are named after their captions.
        run.tab_to("push button", "Rescan source")
        run.keys("space")
        alert = run.dialog("Rescan source", roles=("alert", "dialog"))
        run.screenshot("rescan_question")
        assert alert.getRoleName() == "alert", role_name(alert)
        run.keys("Escape")
        run.wait_focus_named("push button", "Rescan source")
        print("ok: message box named after its caption")

        # Diff preview: a fixed-width font.
        run.tab_to("push button", "Preview diff")
        run.keys("space")
        run.dialog("Diff preview")
        box = run.wait_focus(lambda o: True, "the focus in the diff preview")
        run.screenshot("diff_preview")
        diff = wait_for(lambda: find_showing(run.dialog("Diff preview"), "text", "Diff preview"), what="the diff text")
        attributes = dict(a.split(":", 1) for a in diff.queryText().getDefaultAttributes() if ":" in a)
        run_attributes = diff.queryText().getAttributeRun(0, True)[0]
        family = attributes.get("family-name", "") + " " + " ".join(run_attributes)
        assert "mono" in family.lower(), family
        walk_screen(run)
        run.keys("Escape")
        run.wait_focus_named("push button", "Preview diff")
        print("ok: diff preview in", family.strip()[:60], "; focus was", role_name(box))

        # Delete from the pop-up menu: the next row is selected.
        run.keys("shift+Tab")
        while role_name(run.focus())[0] not in ("table cell", "table"):
            run.keys("shift+Tab")
        row = selected_rows(table)[0]
        count = table.queryTable().nRows
        run.keys("Menu")
        pop_up(run)
        choose(run, "Delete")
        wait_for(lambda: table.queryTable().nRows == count - 1, what="one row fewer")
        wait_for(lambda: selected_rows(table) == [min(row, count - 2)], what="the next row selected")
        print("ok: delete leaves the next row selected")

        # Source context: the title filled in one pass.
        run.keys("Menu")
        pop_up(run)
        choose(run, "View source context")
        context = wait_for(lambda: next((c for c in run.app if c.name.startswith("Source context: ")), None),
                           what="the source context dialog")
        path, line = row_texts(table, selected_rows(table)[0])[2:4]
        assert context.name == "Source context: %s:%s" % (path, line), context.name
        run.screenshot("source_context")
        title = context.name
        walk_screen(run)
        run.keys("Escape")
        wait_for(lambda: find_showing(run.frame, "push button", "Sort/filter"), what="the review screen again")
        print("ok:", title)
    finally:
        out = run.close()
        if sys.exc_info()[0] is not None:
            print(out[-3000:])


if __name__ == "__main__":
    main()
