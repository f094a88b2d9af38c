"""The main window as a screen reader meets it, started the way users start the program:
`lingwell --lang=de` and `--lang de` open the window, its accessible name and the focused
button are read through AT-SPI, Exit closes it with status 0; the interface catalog beside the
program names the buttons, and a damaged catalog or a missing display ends start-up with
status 1."""
import argparse
import gettext
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import find, focused, press, wait_for, application, window  # noqa: E402


def clean_env():
    env = dict(os.environ)
    for name in ("LINGWELL_LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
        env.pop(name, None)
    return env


def start(program, args, env=None):
    return subprocess.Popen([program] + args, env=env or clean_env(), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def check_window(program, args, first_label, exit_label):
    proc = start(program, args)
    try:
        app = wait_for(lambda: application(proc.pid), what="the application on the AT-SPI bus")
        frame = wait_for(lambda: window(app, "Lingwell, by Ashgrove Labs", roles=("frame",)),
                         what="the frame named 'Lingwell, by Ashgrove Labs'")
        button = wait_for(lambda: focused(frame), what="a focused control")
        assert button.getRoleName() == "push button", button.getRoleName()
        assert button.name == first_label, (button.name, first_label)
        press(find(frame, "push button", exit_label))
        out, err = proc.communicate(timeout=15)
        assert proc.returncode == 0, (proc.returncode, err)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    print("ok:", args, "->", first_label)


def copy_with_catalog(program, folder, mo_bytes=None, po_text=None):
    """The program copied into `folder`, with a German interface catalog in locale/ beside it."""
    target = os.path.join(folder, "lingwell")
    shutil.copy2(program, target)
    messages = os.path.join(folder, "locale", "de", "LC_MESSAGES")
    os.makedirs(messages)
    mo = os.path.join(messages, "messages.mo")
    if po_text is not None:
        po = os.path.join(folder, "messages.po")
        with open(po, "w", encoding="utf-8") as f:
            f.write(po_text)
        subprocess.run(["msgfmt", "-o", mo, po], check=True)
    else:
        with open(mo, "wb") as f:
            f.write(mo_bytes)
    return target


GERMAN = '''msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\\n"

msgid "Load Python file"
msgstr "Python-Datei \u00f6ffnen"

msgid "Exit"
msgstr "Beenden"
'''


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lingwell", required=True)
    parser.add_argument("--ui-tests")
    opts = parser.parse_args()

    # Without a catalog beside the program the labels stay English, in either form of --lang.
    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, "lingwell")
        shutil.copy2(opts.lingwell, program)
        check_window(program, ["--lang=de"], "Load Python file", "Exit")
        check_window(program, ["--lang", "de"], "Load Python file", "Exit")

    # The build puts the program's own German catalog beside it: the labels are its texts.
    built_mo = os.path.join(os.path.dirname(opts.lingwell), "locale", "de", "LC_MESSAGES", "messages.mo")
    if os.path.exists(built_mo):
        with open(built_mo, "rb") as f:
            german = gettext.GNUTranslations(f)
        check_window(opts.lingwell, ["--lang=de"], german.gettext("Load Python file"), german.gettext("Exit"))

    with tempfile.TemporaryDirectory() as folder:
        program = copy_with_catalog(opts.lingwell, folder, po_text=GERMAN)
        check_window(program, ["--lang", "de"], "Python-Datei \u00f6ffnen", "Beenden")

    with tempfile.TemporaryDirectory() as folder:
        program = copy_with_catalog(opts.lingwell, folder, mo_bytes=b"\xde\x12\x04\x95damaged")
        proc = start(program, ["--lang=de"])
        out, err = proc.communicate(timeout=30)
        assert proc.returncode == 1, (proc.returncode, err)
        assert err.strip(), "the failure text goes to standard error"
        print("ok: damaged catalog ->", err.strip().splitlines()[-1])

    # Without a display the toolkit cannot start: a report on standard error and status 1.
    env = clean_env()
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    proc = start(opts.lingwell, ["--lang=de"], env)
    out, err = proc.communicate(timeout=30)
    assert proc.returncode == 1, (proc.returncode, err)
    assert "could not be started" in err, err
    print("ok: no display -> status 1")


if __name__ == "__main__":
    main()
