"""The interface catalogs against the sources: every text the sources pass to `_`, `tr` or `N_`
is in the template the build extracted; a text passed on through a variable reaches the
template only through `N_` or a helper named in the extraction's keywords, so every such call is
one of the known ones below; and every shipped catalog (locale/*.po) passes msgfmt --check,
translates every text of the template and has nothing untranslated or fuzzy."""
import argparse
import glob
import os
import re
import subprocess
import sys

CALL = re.compile(r'(?<![\w.>])(?:lingwell::)?(_|tr|N_)\(\s*"')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"\s*')
FORWARDED = re.compile(r'(?<![\w.>])(?:lingwell::)?(?:_|tr)\(\s*([^\s")][^)]*)\)')
# Calls that translate a variable, by file and argument: the texts reach the template through a
# keyword helper (its parameter) or through N_ on the table entries the variable walks.
KNOWN_FORWARDS = {
    ("app/i18n.cpp", "std::string_view msgid"), ("app/i18n.hpp", "std::string_view msgid"),
    ("ui/wx_text.hpp", "std::string_view msgid"), ("ui/wx_text.hpp", "msgid"),
    ("scanner/confidence.cpp", "english"),        # fill
    ("scanner/data_use.cpp", "english"),          # use_text
    ("ui/project_loading.cpp", "text"),           # ask
    ("ui/project_loading.cpp", "caption"),        # N_ at each call of ask
    ("ui/review_filter.cpp", "label"),            # labelled_choice
    ("ui/review_filter.cpp", "entry"),            # N_ tables in review_filter.hpp
    ("ui/widgets/command_buttons.hpp", "label"),  # add_button
    ("ui/widgets/command_buttons.hpp", "command.label"), ("ui/load_screen.cpp", "commands[i].label"),
    ("ui/review_events.cpp", "item.label"), ("ui/review_matching.cpp", "message"),
    ("ui/review_screen.cpp", "column.title"), ("ui/review_screen.cpp", "command.label"),
}
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'", "r": "\r"}


def unescape(text):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), "\\" + m.group(1)), text)


def code_only(source):
    """`source` with comments blanked and the insides of string and character literals replaced
    by 'x' (same length, quotes kept), so that calls are looked for in code only."""
    out = list(source)
    i, n = 0, len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            end = source.find("\n", i)
            end = n if end < 0 else end
            out[i:end] = " " * (end - i)
            i = end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out[i:end] = [ch if ch == "\n" else " " for ch in source[i:end]]
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            out[i + 1:j] = "x" * (j - i - 1)
            i = j + 1
        else:
            i += 1
    return "".join(out)


def marked_texts(source):
    """(line, text) of each call whose first argument is a string literal (adjacent literals
    joined, as the compiler joins them)."""
    for call in CALL.finditer(code_only(source)):
        at = call.end() - 1
        parts = []
        while True:
            literal = LITERAL.match(source, at)
            if not literal:
                break
            parts.append(unescape(literal.group(1)))
            at = literal.end()
        if source[at:at + 1] in (")", ","):
            yield source.count("\n", 0, call.start()) + 1, "".join(parts)


def template_ids(path):
    """The msgids of a PO/POT file, through msgcat's one-line form."""
    out = subprocess.run(["msgcat", "--no-wrap", "--no-location", path], check=True, capture_output=True,
                         text=True).stdout
    ids, current = set(), None
    for line in out.splitlines():
        if line.startswith("msgid "):
            current = [line[6:]]
        elif current is not None and line.startswith('"'):
            current.append(line)
        elif current is not None:
            ids.add("".join(unescape(part.strip()[1:-1]) for part in current))
            current = None
    return ids


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--template", required=True)
    parser.add_argument("--sources", required=True)
    parser.add_argument("--locale", required=True)
    opts = parser.parse_args()
    failures = []

    in_template = template_ids(opts.template)
    files = sorted(glob.glob(os.path.join(opts.sources, "**", "*.[ch]pp"), recursive=True))
    count = 0
    for path in files:
        with open(path, encoding="utf-8") as f:
            source = f.read()
        name = os.path.relpath(path, opts.sources).replace(os.sep, "/")
        for call in FORWARDED.finditer(code_only(source)):
            if (name, call.group(1).strip()) not in KNOWN_FORWARDS:
                failures.append("%s:%d: translates %r, whose texts the template may miss: mark them with N_ or "
                                "add the helper to the template keywords, then list the call here"
                                % (name, source.count("\n", 0, call.start()) + 1, call.group(1).strip()))
        for line, text in marked_texts(source):
            count += 1
            if text and text not in in_template:
                failures.append("%s:%d: %r is not in the template" % (os.path.relpath(path, opts.sources), line, text))
    assert count > 100, "found only %d marked texts: the pattern no longer matches the sources" % count

    catalogs = sorted(glob.glob(os.path.join(opts.locale, "*.po")))
    assert catalogs, "no catalog in " + opts.locale
    for po in catalogs:
        name = os.path.basename(po)
        check = subprocess.run(["msgfmt", "--check", "--statistics", "-o", os.devnull, po], capture_output=True,
                               text=True)
        report = (check.stdout + check.stderr).strip()
        if check.returncode != 0 or "untranslated" in report or "fuzzy" in report:
            failures.append("%s: msgfmt --check --statistics: %s" % (name, report))
        missing = sorted(in_template - template_ids(po) - {""})
        for text in missing:
            failures.append("%s: no translation of %r" % (name, text))
        print("%s: %s; %d of %d template texts" % (name, report, len(in_template) - 1 - len(missing),
                                                     len(in_template) - 1))

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("ok: %d marked texts in %d files, %d in the template" % (count, len(files), len(in_template) - 1))


if __name__ == "__main__":
    main()
