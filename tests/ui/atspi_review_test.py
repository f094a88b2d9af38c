"""The review screen as a screen reader meets it: once the project has loaded, the focus is on
"Sort/filter", the filter box and the list are named, and the findings list is read row by row
and cell by cell. The GUI test program loads the fixture project; the window is left here with
the screen's Cancel and the load screen's Exit."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import (application, find, focus_events, focused, listen_for_focus, press,  # noqa: E402
                          wait_for, window)

HEADERS = ["Use", "Confidence", "File", "Line", "English", "Replacement", "Context", "Why", "Warnings"]


def the_list(frame):
    for role in ("tree table", "table", "tree"):
        found = find(frame, role, "Strings found")
        if found is not None:
            return found
    return None


def row_texts(table, row):
    t = table.queryTable()
    return [t.getAccessibleAt(row, column).name for column in range(t.nColumns)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lingwell")
    parser.add_argument("--ui-tests", required=True)
    opts = parser.parse_args()
    listen_for_focus()
    proc = subprocess.Popen([opts.ui_tests, "--gtest_also_run_disabled_tests",
                             "--gtest_filter=review_screen_reader.DISABLED_ShowsTheReviewScreen"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        app = wait_for(lambda: application(proc.pid), what="the test program on the AT-SPI bus")
        frame = wait_for(lambda: window(app, "Lingwell, by Ashgrove Labs", roles=("frame",)), what="the main window")
        table = wait_for(lambda: the_list(frame), what="the list named 'Strings found'")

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
        out, _ = proc.communicate(timeout=20)
        assert proc.returncode == 0, out
        print("ok: review screen read through AT-SPI")
    finally:
        if proc.poll() is None:
            proc.kill()
            out, _ = proc.communicate()
            print(out)


if __name__ == "__main__":
    main()
