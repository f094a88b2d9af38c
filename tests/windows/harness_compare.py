#!/usr/bin/env python3
"""The Windows harness under Wine against the Linux harness on the same projects.

For each project (the scanner's and the output's fixtures, CPython's standard library) both
harnesses scan it and apply the generated output (rewritten sources, the complete copy, the
catalogs) for one language. They must agree except where Windows differs by design: relative
paths use "\\", files are found and sorted by case-insensitive rules (so findings are compared
by file and position, not by number), the catalogs' comments name files with "\\", and the
files written as text end their lines in CR LF.

usage: harness_compare.py LINUX_HARNESS WINDOWS_HARNESS PROJECT...   (run with Wine set up)
"""
import json
import os
import re
import subprocess
import sys
import tempfile

COMMENT_LINE = re.compile(rb"^#[.:] [^\r\n]*", re.M)
DATE_LINE = re.compile(rb'^"(POT-Creation-Date|PO-Revision-Date): [^"]*"(?=\r?$)', re.M)


def run(command, env=None):
    proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    if proc.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (" ".join(command), proc.returncode,
                                                 proc.stderr.decode("utf-8", "replace")[-2000:]))
    return proc.stdout.decode("utf-8")


def wine_path(path):
    return "Z:" + path


def scan(harness, root, windows):
    command = ["wine", harness, "scan", wine_path(root)] if windows else [harness, "scan", root]
    return json.loads(run(command))


def cache_for(result, root):
    return {"root_path": root, "single_file_mode": False, "files": result["files"],
            "findings": result["findings"],
            "languages": {"de": {"code": "de", "name": "German", "translations": {},
                                 "plural_translations": {}}},
            "current_language_code": "de", "last_output_dir": None}


def posix_key(path):
    return path.replace("\\", "/")


def compare_scans(linux, windows, problems):
    files_l = linux["files"]
    files_w = {posix_key(k): v for k, v in windows["files"].items()}
    if files_l != files_w:
        only_l = sorted(set(files_l) - set(files_w))
        only_w = sorted(set(files_w) - set(files_l))
        changed = sorted(k for k in set(files_l) & set(files_w) if files_l[k] != files_w[k])
        problems.append("source texts differ: only Linux %s, only Windows %s, changed %s"
                        % (only_l[:5], only_w[:5], changed[:5]))
    ids = [f["id"] for f in windows["findings"]]
    if ids != list(range(1, len(ids) + 1)):
        problems.append("Windows findings are not numbered from 1 in order")

    def by_place(findings, windows_side):
        out = {}
        for f in findings:
            f = dict(f)
            del f["id"]
            if windows_side:
                f["file_path"] = posix_key(f["file_path"])
            out[(f["file_path"], f["line"], f["col"])] = f
        return out

    fl, fw = by_place(linux["findings"], False), by_place(windows["findings"], True)
    if fl != fw:
        differing = sorted(k for k in set(fl) | set(fw) if fl.get(k) != fw.get(k))
        problems.append("%d findings differ, first %s: Linux %s, Windows %s"
                        % (len(differing), differing[0], fl.get(differing[0]), fw.get(differing[0])))
    if any("/" in f["file_path"] for f in windows["findings"]):
        problems.append("a Windows finding's path uses '/'")
    return len(fl)


def tree(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            # The catalogs' headers carry the time they were written.
            if name.endswith((".po", ".pot")):
                data = DATE_LINE.sub(rb"DATE", data)
            files[os.path.relpath(path, root)] = data
    return files


def catalog_entries(text):
    """The header and the entries of a PO text, each with its comment lines sorted, in order."""
    blocks = text.split(b"\n\n")
    entries = []
    for block in blocks[1:]:
        lines = block.split(b"\n")
        comments = sorted(l for l in lines if l.startswith(b"#."))
        entries.append(b"\n".join(comments + [l for l in lines if not l.startswith(b"#.")]))
    return blocks[0], sorted(entries)


def compare_trees(out_l, out_w, problems):
    tl, tw = tree(out_l), tree(out_w)
    if set(tl) != set(tw):
        problems.append("written files differ: only Linux %s, only Windows %s"
                        % (sorted(set(tl) - set(tw))[:5], sorted(set(tw) - set(tl))[:5]))
    crlf = 0
    for rel in sorted(set(tl) & set(tw)):
        lin, win = tl[rel], tw[rel]
        if lin == win:
            continue
        # A text file written on Windows: each "\n" of the text became CR LF, and nothing else.
        if win == lin.replace(b"\n", b"\r\n"):
            crlf += 1
            continue
        if rel.endswith((".po", ".pot")) and win.replace(b"\r\n", b"\n") != win:
            # A catalog's comments name the finding's file with the platform's separators, and
            # its entries follow the findings, which Windows finds in case-insensitive order.
            win = COMMENT_LINE.sub(lambda m: m.group(0).replace(b"\\", b"/"), win.replace(b"\r\n", b"\n"))
            if catalog_entries(win) == catalog_entries(lin):
                crlf += 1
                continue
        problems.append("%s differs beyond its line ends" % rel)
    if crlf == 0:
        problems.append("no file was written with CR LF line ends on Windows")
    return len(tl), crlf


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    linux, windows, projects = argv[0], argv[1], argv[2:]
    failed = False
    for project in projects:
        project = os.path.abspath(project)
        problems = []
        with tempfile.TemporaryDirectory(prefix="lingwell-compare-") as scratch:
            result_l = scan(linux, project, False)
            result_w = scan(windows, project, True)
            findings = compare_scans(result_l, result_w, problems)
            env = dict(os.environ, HOME=os.path.join(scratch, "home"), APPDATA=os.path.join(scratch, "appdata"))
            os.makedirs(os.path.join(env["HOME"], "Documents"))
            written = []
            for side, harness, result, root in (
                    ("linux", linux, result_l, project), ("windows", windows, result_w, wine_path(project))):
                cache = os.path.join(scratch, side + ".json")
                with open(cache, "w", encoding="utf-8") as f:
                    json.dump(cache_for(result, root), f, ensure_ascii=False)
                out = os.path.join(scratch, side + "-out")
                if side == "linux":
                    run([harness, "apply", cache, out], env)
                else:
                    run(["wine", harness, "apply", wine_path(cache), wine_path(out)], env)
                written.append(out)
            files, crlf = compare_trees(written[0], written[1], problems)
        print("%s: %d files scanned, %d findings, %d files written (%d as CR LF text): %s"
              % (project, len(result_l["files"]), findings, files, crlf, "; ".join(problems) or "the same"))
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
