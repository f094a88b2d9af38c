"""The real program closed during an AI request that never answers: a user loads a project,
adds a language, starts "Translate using AI" against the local HTTPS test server (which logs
the request and never replies), and closes the window with Alt+F4 through the window manager.
The window asks about the unsaved language; after "Don't save" the process must end within a
second, with status 0, no further request and nothing saved."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_common import find, press, wait_for, application, table_named, window  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "tools", "ai_server", "ai_server.py")


def start_server(workdir):
    proc = subprocess.Popen([sys.executable, SERVER, "--workdir", workdir], stdout=subprocess.PIPE, text=True)
    ready = json.loads(proc.stdout.readline())
    return proc, ready


def requests(ready):
    try:
        with open(ready["log"], encoding="utf-8") as f:
            return [line for line in f if line.strip()]
    except FileNotFoundError:
        return []


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), check=True, capture_output=True, text=True).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lingwell", required=True)
    parser.add_argument("--ui-tests")
    opts = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        server, ready = start_server(os.path.join(tmp, "server"))
        try:
            script = ready["script"] + ".tmp"
            with open(script, "w", encoding="utf-8") as f:
                json.dump({"*": {"hang": True}}, f)
            os.replace(script, ready["script"])

            project = os.path.join(tmp, "demo")
            os.makedirs(project)
            with open(os.path.join(project, "app.py"), "w", encoding="utf-8") as f:
                f.write('import wx\nwx.Button(None, label="Open the file")\n')
            home = os.path.join(tmp, "home")
            appdata = os.path.join(tmp, "appdata")
            settings_dir = os.path.join(appdata, "Ashgrove Labs", "Lingwell")
            os.makedirs(os.path.join(home, "Documents"))
            os.makedirs(settings_dir)
            with open(os.path.join(settings_dir, "settings.json"), "w", encoding="utf-8") as f:
                json.dump({"ai_provider": "OpenAI", "model": "", "api_key_OpenAI": "sk-close-test"}, f)

            env = dict(os.environ)
            for name in ("LINGWELL_LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
                env.pop(name, None)
            env.update({
                "HOME": home, "APPDATA": appdata,
                "LINGWELL_TEST_OPENAI_URL": ready["url"], "LINGWELL_TEST_GEMINI_URL": ready["url"],
                "LINGWELL_TEST_OPENROUTER_URL": ready["url"], "LINGWELL_TEST_CA_FILE": ready["ca_file"],
                "LINGWELL_TEST_HTTP_TIMEOUT_MS": "60000",
                "no_proxy": "127.0.0.1,localhost", "NO_PROXY": "127.0.0.1,localhost",
            })
            proc = subprocess.Popen([opts.lingwell], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    text=True)
            try:
                app = wait_for(lambda: application(proc.pid), what="the application on the AT-SPI bus")
                frame = wait_for(lambda: window(app, "Lingwell, by Ashgrove Labs", roles=("frame",)),
                                 what="the main window")

                # Load the project folder: the chooser takes the typed location.
                press(wait_for(lambda: find(frame, "push button", "Load project folder"), what="Load project folder"))
                time.sleep(1.5)
                time.sleep(0.5)
                xdotool("key", "--clearmodifiers", "ctrl+l")
                time.sleep(0.3)
                xdotool("type", "--delay", "5", project + "/")
                time.sleep(0.5)
                xdotool("key", "Return")
                time.sleep(0.5)
                if window(app, "Choose a project folder", roles=("dialog", "file chooser", "frame")):
                    xdotool("key", "Return")
                languages = wait_for(lambda: find(frame, "push button", "Languages"), what="the review screen")

                # A language, opened, then the AI run.
                press(languages)
                press(wait_for(lambda: find(frame, "push button", "Add language"), what="the languages screen"))
                # The dialog opens on its language choice, Turkish; Enter in the code box is OK.
                time.sleep(1.0)
                xdotool("key", "Tab")
                time.sleep(0.3)
                xdotool("key", "Return")
                time.sleep(1.0)
                table = wait_for(lambda: table_named(frame, "Languages"), what="the languages list")
                wait_for(lambda: table.queryTable().nRows == 1, what="the added language")
                table.querySelection().selectChild(0)
                press(wait_for(lambda: find(frame, "push button", "Open language"), what="Open language"))
                press(wait_for(lambda: find(frame, "push button", "Translate using AI"), what="the translation screen"))
                wait_for(lambda: len(requests(ready)) == 1, timeout=20, what="the request at the server")

                # Alt+F4, as a user closes a window; the window manager asks the window to close.
                # The added language is unsaved work: the window asks first, and the answer is
                # the moment of the close.
                xdotool("key", "--clearmodifiers", "alt+F4")
                question = wait_for(lambda: window(app, "Unsaved changes", roles=("alert", "dialog", "frame")),
                                    what="the unsaved-changes question")
                dont_save = wait_for(lambda: find(question, "push button", "Don't save"), what="Don't save")
                press(dont_save)
                closed = time.monotonic()
                out, err = proc.communicate(timeout=10)
                took = time.monotonic() - closed
                print("process ended %.3f s after the close" % took)
                assert proc.returncode == 0, (proc.returncode, err)
                assert took < 1.0, took
                assert len(requests(ready)) == 1, "no further request"
                saved = [n for n in os.listdir(settings_dir) if n.endswith(".lingwell.json")]
                assert saved == [], saved
            finally:
                if proc.poll() is None:
                    proc.kill()
                    out, err = proc.communicate()
                    print(out, err)
        finally:
            server.terminate()
            server.wait()
    print("ok")


if __name__ == "__main__":
    main()
