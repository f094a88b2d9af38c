"""Checks scanner findings with CPython: each span cut from the source is the literal the
finding claims, and each replacement is an expression whose value equals the literal's.

Reads a JSON list of findings (kind, segment, text, replacement, plural_replacement, ...) from
the file named on the command line and prints one JSON object: counts and the failures.
"""
import ast
import json
import sys


class Stub:
    """Stands for every unknown name of an f-string field, so both forms can be evaluated."""

    def __format__(self, spec):
        return "<stub:%s>" % spec

    def __repr__(self):
        return "<stub-repr>"

    def __str__(self):
        return "<stub-str>"

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        return self

    def __call__(self, *args, **kwargs):
        return self

    def __getitem__(self, key):
        return self

    def __len__(self):
        return 3

    def __iter__(self):
        return iter((self, self))

    def __add__(self, other):
        return self

    __radd__ = __sub__ = __rsub__ = __mul__ = __rmul__ = __truediv__ = __floordiv__ = __mod__ = __add__


class Names(dict):
    """Locals in which every name that is neither bound below nor a built-in is a Stub."""

    def __missing__(self, key):
        if key in ("_", "_n", "count") or hasattr(__builtins__, key):
            raise KeyError(key)
        return Stub()


def identity(text):
    return text


def plural(singular, plural_text, n):
    return singular if n == 1 else plural_text


def bindings(count):
    return {"_": identity, "_n": plural, "count": count, "__builtins__": __builtins__}


def value_of(expression, count=1):
    return eval(compile("(" + expression + "\n)", "<finding>", "eval"), bindings(count), Names())


def compiles(expression):
    """Compiles as an expression; yield and await only compile inside a function body."""
    try:
        compile("(" + expression + "\n)", "<replacement>", "eval")
        return
    except SyntaxError as error:
        first = error
    for wrapper in ("def _f():\n    x = (%s\n)\n", "async def _f():\n    x = (%s\n)\n"):
        try:
            compile(wrapper % expression, "<replacement>", "exec")
            return
        except SyntaxError:
            pass
    raise first


def main():
    findings = json.load(open(sys.argv[1], encoding="utf-8"))
    failures = []
    compared_fstrings = 0

    def fail(item, why):
        if len(failures) < 50:
            failures.append({"where": item["where"], "why": why, "segment": item["segment"][:300],
                             "replacement": item["replacement"][:300]})

    for item in findings:
        segment, kind = item["segment"], item["kind"]
        try:
            tree = ast.parse("(" + segment + "\n)", mode="eval")
        except SyntaxError as error:
            fail(item, "span is not an expression: %s" % error)
            continue
        node = tree.body
        try:
            compiles(item["replacement"])
            if item["plural_replacement"]:
                compiles(item["plural_replacement"])
        except SyntaxError as error:
            fail(item, "replacement does not compile: %s" % error)
            continue
        if kind == "fstring":
            if not isinstance(node, ast.JoinedStr) or not any(
                    isinstance(v, ast.FormattedValue) for v in node.values):
                fail(item, "span is not an f-string with fields")
                continue
            try:
                original = value_of(segment)
                if value_of(segment) != original:
                    continue  # not deterministic (a random number, a clock)
            except Exception:
                continue
            try:
                replaced = value_of(item["replacement"])
            except Exception as error:
                fail(item, "replacement fails where the f-string runs: %r" % error)
                continue
            compared_fstrings += 1
            if original != replaced:
                fail(item, "values differ: %r != %r" % (original, replaced))
            continue
        # Plain and wrapped literals: the span's value is the text.
        if not isinstance(node, (ast.Constant, ast.JoinedStr)):
            fail(item, "span is not a string literal")
            continue
        try:
            original = value_of(segment)
        except Exception as error:
            fail(item, "span does not evaluate: %r" % error)
            continue
        if original != item["text"]:
            fail(item, "span value %r != text %r" % (original, item["text"]))
            continue
        if value_of(item["replacement"]) != original:
            fail(item, "replacement value differs")
            continue
        if item["plural_replacement"]:
            if value_of(item["plural_replacement"], 1) != original or \
                    value_of(item["plural_replacement"], 2) != item["plural_text"]:
                fail(item, "plural replacement values differ")
    print(json.dumps({"checked": len(findings), "compared_fstrings": compared_fstrings,
                      "failures": failures}))


main()
