"""The questions that keep work from being lost, in the real program driven from outside with
the keyboard and read as a screen reader reads them: a project with a file in a legacy encoding
loads with the other files and names the one left out; Enter on the wrapped-strings question of
a project that only uses gettext scans in full; a Save after a second process (the harness, as a
second window) saved the review cache asks first, Escape cancels and "Keep theirs" loads the
other window's languages; a catalog edited after Apply wrote it is imported on Enter, so the
next Save keeps the edit."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import descendants, table_named, wait_for  # noqa: E402
from outside_session import FIXTURES, Lingwell, find_showing, options  # noqa: E402


def alert_text(alert):
    """What a screen reader reads of a message box: its labels, in order."""
    return "\n".join(d.name for d in descendants(alert) if d.getRoleName() == "label" and d.name)


def rows(run, name):
    table = wait_for(lambda: table_named(run.frame, name), what="the list %r" % name)
    return table.queryTable().nRows


def open_languages(run):
    run.activate("push button", "Languages")
    wait_for(lambda: table_named(run.frame, "Languages"), what="the languages screen")


def save(run):
    run.activate("push button", "Save")


def main():
    opts = options()
    harness = os.path.join(os.path.dirname(os.path.dirname(opts.ui_tests)), "tools", "lingwell-harness")
    work = tempfile.mkdtemp()
    project = os.path.join(work, "plain")
    shutil.copytree(os.path.join(FIXTURES, "review_project", "plain"), project)
    with open(os.path.join(project, "legacy.py"), "wb") as f:
        f.write("# coding: koi8-r\nprint('Привет')\n".encode("koi8-r"))
    wrapped = os.path.join(work, "wrapped")
    shutil.copytree(os.path.join(FIXTURES, "review_project", "wrapped"), wrapped)
    run = Lingwell(opts.lingwell, screenshots=opts.screenshots)
    try:
        # --- A legacy encoding: the other files load, the left-out one is named. ---
        run.activate("push button", "Load project folder")
        run.dialog("Choose a project folder")
        run.wait_focus(lambda o: True, "the focus inside the folder chooser")
        run.choose_folder(project)
        alert = run.dialog("Files left out", roles=("alert", "dialog"))
        text = alert_text(alert)
        assert "legacy.py: not valid UTF-8 (byte 0xf0 at position 24)" in text, text
        run.screenshot("guards_files_left_out")
        run.keys("Return")
        run.wait_focus_named("push button", "Sort/filter")
        assert rows(run, "Strings found") == 9, rows(run, "Strings found")
        print("ok: the file in a legacy encoding is left out and named:", text.splitlines()[-1])

        # --- Two windows: the harness saves the cache after this window did. ---
        open_languages(run)
        run.activate("push button", "Add language")
        run.dialog("Language")
        run.tab_to("text", "Language code")
        run.keys("ctrl+a")
        run.type("de")
        run.tab_to("text", "Language name")
        run.keys("ctrl+a")
        run.type("German")
        run.activate("push button", "OK")
        wait_for(lambda: rows(run, "Languages") == 1, what="German listed")
        save(run)
        run.dialog("Saved", roles=("alert", "dialog"))
        run.keys("Return")
        subprocess.run([harness, "cache-add-language", project, "--folder", "fr", "French"], check=True)
        run.tab_to("push button", "Save")
        run.keys("space")
        question = run.dialog("Review cache changed elsewhere", roles=("alert", "dialog"))
        for label in ("Keep theirs", "Overwrite", "Cancel"):
            assert find_showing(question, "push button", label) is not None, label
        run.wait_focus_named("push button", "Cancel")
        assert "another Lingwell window or program" in alert_text(question)
        run.screenshot("guards_cache_changed")
        run.keys("Escape")
        run.wait_focus_named("push button", "Save")
        assert rows(run, "Languages") == 1
        run.keys("space")
        run.dialog("Review cache changed elsewhere", roles=("alert", "dialog"))
        run.activate("push button", "Keep theirs")
        wait_for(lambda: rows(run, "Languages") == 2, what="the other window's French too")
        print("ok: a Save over another window's cache asks; Escape cancels, Keep theirs loads theirs")

        # --- A catalog edited after Apply: Enter imports it, Save keeps the edit. ---
        run.activate("push button", "Back")
        run.wait_focus_named("push button", "Sort/filter")
        run.activate("push button", "Apply generated output")
        run.dialog("Diff preview")
        run.activate("push button", "Apply")
        run.dialog("Done", roles=("alert", "dialog"))
        done = alert_text(run.dialog("Done", roles=("alert", "dialog")))
        out = done.split("\n")[-1].strip()
        run.keys("Return")
        wait_for(lambda: table_named(run.frame, "Languages"), what="the languages screen after Apply")
        po = os.path.join(out, "locale", "de", "LC_MESSAGES", "messages.po")
        with open(po, encoding="utf-8") as f:
            catalog = f.read()
        first = catalog.index('msgstr ""', catalog.index("msgid", catalog.index("msgid") + 1))
        catalog = catalog[:first] + 'msgstr "Von Hand übersetzt"' + catalog[first + len('msgstr ""'):]
        with open(po, "w", encoding="utf-8") as f:
            f.write(catalog)
        run.tab_to("push button", "Save")
        run.keys("space")
        question = run.dialog("Catalogs changed since they were written", roles=("alert", "dialog"))
        assert po in alert_text(question), alert_text(question)
        run.wait_focus_named("push button", "Import")
        run.screenshot("guards_catalog_edited")
        run.keys("Return")
        run.dialog("Saved", roles=("alert", "dialog"))
        run.keys("Return")
        run.wait_focus_named("push button", "Save")
        with open(po, encoding="utf-8") as f:
            assert 'msgstr "Von Hand übersetzt"' in f.read(), "the edit was written over"
        print("ok: an edited catalog is imported on Enter and survives the Save")

        # --- Wrapped strings in a project that only uses gettext: Enter scans in full. ---
        run.close()
        run = Lingwell(opts.lingwell, screenshots=opts.screenshots)
        run.activate("push button", "Load project folder")
        run.dialog("Choose a project folder")
        run.wait_focus(lambda o: True, "the focus inside the folder chooser")
        run.choose_folder(wrapped)
        run.dialog("Wrapped strings detected", roles=("alert", "dialog"))
        run.wait_focus_named("push button", "No")
        run.screenshot("guards_wrapped_question")
        run.keys("Return")
        wait_for(lambda: find_showing(run.frame, "push button", "Sort/filter"), what="the review screen")
        wait_for(lambda: rows(run, "Strings found") == 2, what="both texts found")
        print("ok: Enter on the wrapped-strings question scans a project that only uses gettext in full")
    except Exception:
        run.screenshot("guards_failed")
        raise
    finally:
        out = run.close()
        if sys.exc_info()[0] is not None:
            print(out[-3000:])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
