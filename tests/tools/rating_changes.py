"""How the confidence ratings of a corpus changed between two builds.

Usage: rating_changes.py BEFORE.json AFTER.json [EXAMPLES]

Both files are what `lingwell-harness scan ROOT` prints for the same ROOT, one from each build.
Findings are matched by file, line and column. For each new reason that a finding got, the
report gives how many findings moved to it, how many of them started enabled before and after,
what they were rated before, and up to EXAMPLES (default 10) of them, spread over the corpus.
"""
import collections
import json
import sys


def findings(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)["findings"]


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    examples = int(argv[3]) if len(argv) == 4 else 10
    before = {(f["file_path"], f["line"], f["col"]): f for f in findings(argv[1])}
    moved = collections.defaultdict(list)
    for f in findings(argv[2]):
        old = before.get((f["file_path"], f["line"], f["col"]))
        if old is not None and old["confidence_reason"] != f["confidence_reason"]:
            moved[f["confidence_reason"]].append((old, f))
    total = sum(len(pairs) for pairs in moved.values())
    print("%d findings changed their rating" % total)
    for reason, pairs in sorted(moved.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        was_enabled = sum(1 for old, _ in pairs if old["enabled"])
        now_enabled = sum(1 for _, new in pairs if new["enabled"])
        print("\n%d  %s  (enabled before: %d, now: %d)" % (len(pairs), reason, was_enabled, now_enabled))
        origins = collections.Counter(old["confidence_reason"] for old, _ in pairs)
        print("   was: " + "; ".join("%s (%d)" % (r, n) for r, n in origins.most_common(3)))
        step = max(1, len(pairs) // examples)
        for old, new in pairs[::step][:examples]:
            text = new["text"] if len(new["text"]) <= 70 else new["text"][:67] + "..."
            print("   %s:%d  %r" % (new["file_path"], new["line"], text))


if __name__ == "__main__":
    main(sys.argv)
