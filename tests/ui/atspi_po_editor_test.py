"""The catalog editor as a screen reader meets it: the named controls, the focus on the filter
box when it opens, and the entry list read row by row and cell by cell, the filter included.
The GUI test program shows the editor on a GNU-made catalog; it is closed here with Cancel."""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import (application, expect_clean_exit, find, focus_events, focused,  # noqa: E402
                          gui_test_program, press, row_texts, table_named, wait_for, window)

TITLE = "Edit PO file - messages.po"
CONTROLS = [("text", "Language code"), ("text", "Language name"), ("text", "Filter PO translations"),
            ("push button", "Edit entry"), ("push button", "Translate empty using AI"),
            ("push button", "AI settings"), ("push button", "Save and compile .mo"), ("push button", "Cancel")]


def main():
    with gui_test_program("po_editor_screen_reader.DISABLED_ShowsAGnuCatalog") as proc:
        app = wait_for(lambda: application(proc.pid), what="the test program on the AT-SPI bus")
        dialog = wait_for(lambda: window(app, TITLE), what="the catalog editor")
        for role, name in CONTROLS:
            assert find(dialog, role, name) is not None, "no %s named %r" % (role, name)

        def focus_on_filter():
            control = focused(dialog)
            if control is not None and control.name == "Filter PO translations":
                return True
            return bool(focus_events) and focus_events[-1] == ("text", "Filter PO translations")
        wait_for(focus_on_filter, timeout=5, what="focus on the filter box")

        table = wait_for(lambda: table_named(dialog, "PO translations"), what="the list named PO translations")
        t = table.queryTable()
        headers = [t.getColumnDescription(c) or t.getColumnHeader(c).name for c in range(t.nColumns)]
        assert headers == ["Source", "Translation", "Comments", "Warnings"], headers
        assert t.nRows == 42, t.nRows
        assert row_texts(table, 0) == ["Open file", "\u00dc Open file", "#: src/app_v2.py:5", ""], row_texts(table, 0)
        last = row_texts(table, t.nRows - 1)
        assert last == ["Ready: {count} items", "", "#: src/app_v2.py:48",
                    "missing placeholders: {count}; empty translation"], last

        # Typing into the filter refills the list; the reader sees the new rows.
        filter_box = find(dialog, "text", "Filter PO translations")
        filter_box.queryEditableText().setTextContents("First line")
        wait_for(lambda: table.queryTable().nRows == 1 and row_texts(table, 0)[0] == "First line\\nSecond line",
                 timeout=5, what="the filtered list")

        press(find(dialog, "push button", "Cancel"))
        expect_clean_exit(proc)
        print("ok: catalog editor rows read through AT-SPI")


if __name__ == "__main__":
    main()
