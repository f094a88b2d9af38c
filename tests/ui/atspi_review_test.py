"""The review screen as a screen reader meets it: once the project has loaded, the focus is on
"Sort/filter", the filter box and the list are named, and the findings list is read row by row
and cell by cell. The GUI test program loads the fixture project; the window is left here with
the screen's Cancel and the load screen's Exit."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import (application, expect_clean_exit, find, focus_events, focused,  # noqa: E402
                          gui_test_program, press, row_texts, table_named, wait_for, window)

HEADERS = ["Use", "Confidence", "File", "Line", "English", "Replacement", "Context", "Why", "Warnings"]


def main():
    with gui_test_program("review_screen_reader.DISABLED_ShowsTheReviewScreen") as proc:
        app = wait_for(lambda: application(proc.pid), what="the test program on the AT-SPI bus")
        frame = wait_for(lambda: window(app, "Lingwell, by Ashgrove Labs", roles=("frame",)), what="the main window")
        table = wait_for(lambda: table_named(frame, "Strings found"), what="the list named 'Strings found'")

        def focus_on_sort_filter():
            control = focused(frame)
            if control is not None and (control.getRoleName(), control.name) == ("push button", "Sort/filter"):
                return True
            return bool(focus_events) and focus_events[-1] == ("push button", "Sort/filter")
        wait_for(focus_on_sort_filter, timeout=5, what="focus on Sort/filter")
        assert find(frame, "text", "Filter strings") is not None, "no text named 'Filter strings'"

        t = table.queryTable()
        headers = [t.getColumnDescription(c) or t.getColumnHeader(c).name for c in range(t.nColumns)]
        assert headers == HEADERS, headers
        wait_for(lambda: table.queryTable().nRows == 9, timeout=5, what="nine rows")
        first = row_texts(table, 0)
        assert first[:5] == ["Yes", "High", "app.py", "6", "Open file"], first
        assert first[5] == '_("Open file")', first
        last = row_texts(table, 8)
        assert last[2:5] == [os.path.join("pkg", "dialogs.py"), "6", "Open file"], last

        # The filter box refills the list; the reader sees the new rows.
        find(frame, "text", "Filter strings").queryEditableText().setTextContents("save")
        wait_for(lambda: table.queryTable().nRows == 1, timeout=5, what="the filtered list")
        assert row_texts(table, 0)[4] == "Save changes", row_texts(table, 0)

        press(find(frame, "push button", "Cancel"))
        wait_for(lambda: find(frame, "push button", "Exit"), what="the load screen")
        press(find(frame, "push button", "Exit"))
        expect_clean_exit(proc)
        print("ok: review screen read through AT-SPI")


if __name__ == "__main__":
    main()
