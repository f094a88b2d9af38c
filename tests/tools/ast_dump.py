#!/usr/bin/env python3
"""Reference dumps of Python syntax trees in the JSON form of pyast-dump.

    ast_dump.py [--list LISTFILE|-] [FILE...]
        One line per file, "FILE<TAB>RESULT", from the running interpreter: under 3.8 the tree
        of ast.parse; under 3.9+ the tree of ast.parse(feature_version=(3, 8)) mapped back to
        3.8's shape (Index/ExtSlice restored, positions of keyword/alias/Slice dropped).
    ast_dump.py --reference PYTHON38 [--jobs N] [--list LISTFILE|-] [FILE...]
        Run by 3.9+: the 3.8 dump made by PYTHON38, with the positions of everything inside
        f-string fields taken from this interpreter (3.8 gets many of those wrong).

RESULT is the JSON tree, "error CLASS LINE: MESSAGE", or "skip: not UTF-8".
"""
import ast
import json
import os
import subprocess
import sys

# Python 3.8's abstract grammar: kind -> (fields, has_positions).
SCHEMA = {
    "Module": (("body", "type_ignores"), False),
    "FunctionDef": (("name", "args", "body", "decorator_list", "returns", "type_comment"), True),
    "AsyncFunctionDef": (("name", "args", "body", "decorator_list", "returns", "type_comment"), True),
    "ClassDef": (("name", "bases", "keywords", "body", "decorator_list"), True),
    "Return": (("value",), True),
    "Delete": (("targets",), True),
    "Assign": (("targets", "value", "type_comment"), True),
    "AugAssign": (("target", "op", "value"), True),
    "AnnAssign": (("target", "annotation", "value", "simple"), True),
    "For": (("target", "iter", "body", "orelse", "type_comment"), True),
    "AsyncFor": (("target", "iter", "body", "orelse", "type_comment"), True),
    "While": (("test", "body", "orelse"), True),
    "If": (("test", "body", "orelse"), True),
    "With": (("items", "body", "type_comment"), True),
    "AsyncWith": (("items", "body", "type_comment"), True),
    "Raise": (("exc", "cause"), True),
    "Try": (("body", "handlers", "orelse", "finalbody"), True),
    "Assert": (("test", "msg"), True),
    "Import": (("names",), True),
    "ImportFrom": (("module", "names", "level"), True),
    "Global": (("names",), True),
    "Nonlocal": (("names",), True),
    "Expr": (("value",), True),
    "Pass": ((), True),
    "Break": ((), True),
    "Continue": ((), True),
    "BoolOp": (("op", "values"), True),
    "NamedExpr": (("target", "value"), True),
    "BinOp": (("left", "op", "right"), True),
    "UnaryOp": (("op", "operand"), True),
    "Lambda": (("args", "body"), True),
    "IfExp": (("test", "body", "orelse"), True),
    "Dict": (("keys", "values"), True),
    "Set": (("elts",), True),
    "ListComp": (("elt", "generators"), True),
    "SetComp": (("elt", "generators"), True),
    "DictComp": (("key", "value", "generators"), True),
    "GeneratorExp": (("elt", "generators"), True),
    "Await": (("value",), True),
    "Yield": (("value",), True),
    "YieldFrom": (("value",), True),
    "Compare": (("left", "ops", "comparators"), True),
    "Call": (("func", "args", "keywords"), True),
    "FormattedValue": (("value", "conversion", "format_spec"), True),
    "JoinedStr": (("values",), True),
    "Constant": (("value", "kind"), True),
    "Attribute": (("value", "attr", "ctx"), True),
    "Subscript": (("value", "slice", "ctx"), True),
    "Starred": (("value", "ctx"), True),
    "Name": (("id", "ctx"), True),
    "List": (("elts", "ctx"), True),
    "Tuple": (("elts", "ctx"), True),
    "Slice": (("lower", "upper", "step"), False),
    "ExtSlice": (("dims",), False),
    "Index": (("value",), False),
    "comprehension": (("target", "iter", "ifs", "is_async"), False),
    "ExceptHandler": (("type", "name", "body"), True),
    "arguments": (("posonlyargs", "args", "vararg", "kwonlyargs", "kw_defaults", "kwarg",
                   "defaults"), False),
    "arg": (("arg", "annotation", "type_comment"), True),
    "keyword": (("arg", "value"), False),
    "alias": (("name", "asname"), False),
    "withitem": (("context_expr", "optional_vars"), False),
}
SCALAR_NODES = {"Load", "Store", "Del", "AugLoad", "AugStore", "Param", "And", "Or", "Add",
                "Sub", "Mult", "MatMult", "Div", "Mod", "Pow", "LShift", "RShift", "BitOr",
                "BitXor", "BitAnd", "FloorDiv", "Invert", "Not", "UAdd", "USub", "Eq", "NotEq",
                "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"}
MODERN = sys.version_info >= (3, 9)


def constant(v):
    if v is None or v is True or v is False:
        return v
    if v is Ellipsis:
        return {"Ellipsis": True}
    if isinstance(v, str):
        return v
    if isinstance(v, bytes):
        return {"bytes": v.hex()}
    if isinstance(v, int):
        return {"int": str(v)}
    if isinstance(v, float):
        return {"float": repr(v)}
    if isinstance(v, complex):
        return {"complex": repr(v.imag)}
    raise TypeError(type(v))


def modern_slice(s):
    """3.9+ subscript expression -> 3.8's slice node."""
    if isinstance(s, ast.Slice):
        return ("Slice", s)
    if isinstance(s, ast.Tuple) and any(isinstance(e, ast.Slice) for e in s.elts):
        return ("ExtSlice", [("Slice", e) if isinstance(e, ast.Slice) else ("Index", e)
                             for e in s.elts])
    return ("Index", s)


def convert(node):
    """The JSON form of a node (iterative enough for the standard library: plain recursion)."""
    kind = type(node).__name__
    fields, positions = SCHEMA[kind]
    out = {"_type": kind}
    for f in fields:
        v = getattr(node, f, None)
        if kind == "Subscript" and f == "slice" and MODERN:
            out[f] = convert_pseudo(modern_slice(v))
        elif kind == "Constant" and f == "value":
            out[f] = constant(v)
        else:
            out[f] = value(v)
    if positions:
        out["lineno"] = node.lineno
        out["col_offset"] = node.col_offset
        out["end_lineno"] = node.end_lineno
        out["end_col_offset"] = node.end_col_offset
    return out


def convert_pseudo(p):
    kind, v = p
    if kind == "Index":
        return {"_type": "Index", "value": value(v)}
    if kind == "ExtSlice":
        return {"_type": "ExtSlice", "dims": [convert_pseudo(d) for d in v]}
    return {"_type": "Slice", "lower": value(v.lower), "upper": value(v.upper),
            "step": value(v.step)}


def value(v):
    if isinstance(v, ast.AST):
        name = type(v).__name__
        if name in SCALAR_NODES:
            return name
        return convert(v)
    if isinstance(v, list):
        return [value(x) for x in v]
    return v


def read_text(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return None
    return text.replace("\r\n", "\n").replace("\r", "\n")


def dump_text(text):
    try:
        if MODERN:
            tree = ast.parse(text, feature_version=(3, 8))
        else:
            tree = ast.parse(text)
    except (SyntaxError, ValueError) as e:
        line = getattr(e, "lineno", 0) or 0
        msg = e.msg if isinstance(e, SyntaxError) else str(e)
        return "error %s %d: %s" % (type(e).__name__, line, msg), None
    except Exception as e:  # deep nesting gives MemoryError/RecursionError in CPython
        return "error %s 0: %s" % (type(e).__name__, e), None
    tree_json = convert(tree)
    return json.dumps(tree_json, ensure_ascii=True, separators=(",", ":")), tree_json


def dump_file(path):
    text = read_text(path)
    if text is None:
        return "skip: not UTF-8"
    return dump_text(text)[0]


def has_fstring(obj):
    stack = [obj]
    while stack:
        o = stack.pop()
        if isinstance(o, dict):
            if o.get("_type") == "JoinedStr":
                return True
            stack.extend(o.values())
        elif isinstance(o, list):
            stack.extend(o)
    return False


POS = ("lineno", "col_offset", "end_lineno", "end_col_offset")


def graft(old, new, inside):
    """Copies positions inside f-string fields from `new` (3.9+) into `old` (3.8)."""
    stack = [(old, new, inside)]
    while stack:
        a, b, ins = stack.pop()
        if isinstance(a, dict):
            if not isinstance(b, dict) or a.get("_type") != b.get("_type"):
                raise ValueError("trees differ")
            if ins and "lineno" in a and "lineno" in b:
                for k in POS:
                    a[k] = b[k]
            for k, v in a.items():
                if isinstance(v, (dict, list)):
                    child_in = ins or (a.get("_type") == "FormattedValue" and k == "value")
                    stack.append((v, b.get(k), child_in))
        elif isinstance(a, list):
            if not isinstance(b, list) or len(a) != len(b):
                raise ValueError("trees differ")
            for x, y in zip(a, b):
                stack.append((x, y, ins))


def graft_line(item):
    """Worker: the 3.8 result of one file with 3.9+ positions inside f-string fields."""
    path, result = item
    if not (result.startswith("{") and '"JoinedStr"' in result):
        return result
    tree38 = json.loads(result)
    _, tree_new = dump_text(read_text(path))
    if tree_new is None:
        return result
    try:
        graft(tree38, tree_new, False)
    except ValueError:
        return result
    return json.dumps(tree38, ensure_ascii=True, separators=(",", ":"))


def reference(python38, paths, jobs):
    import concurrent.futures
    import tempfile
    chunks = [paths[i::jobs] for i in range(jobs)]
    procs = []
    for chunk in chunks:
        if not chunk:
            continue
        out = tempfile.TemporaryFile()
        p = subprocess.Popen([python38, os.path.abspath(__file__), "--list", "-"],
                             stdin=subprocess.PIPE, stdout=out)
        p.stdin.write(("\n".join(chunk) + "\n").encode("utf-8", "surrogateescape"))
        p.stdin.close()
        procs.append((p, out))
    results = {}
    for p, out in procs:
        p.wait()
        out.seek(0)
        for raw in out:
            line = raw.decode("utf-8", "surrogateescape").rstrip("\n")
            path, _, result = line.partition("\t")
            results[path] = result
        out.close()
    items = [(path, results.get(path, "error Missing 0: no oracle output")) for path in paths]
    if jobs > 1:
        with concurrent.futures.ProcessPoolExecutor(jobs) as pool:
            merged = list(pool.map(graft_line, items, chunksize=8))
    else:
        merged = [graft_line(item) for item in items]
    for (path, _), result in zip(items, merged):
        sys.stdout.write(path + "\t" + result + "\n")
    sys.stdout.flush()


def main(argv):
    paths = []
    python38 = None
    jobs = 1
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--list":
            src = argv[i + 1]
            f = sys.stdin if src == "-" else open(src, encoding="utf-8", errors="surrogateescape")
            paths.extend(line.rstrip("\n") for line in f if line.strip())
            i += 2
        elif a == "--reference":
            python38 = argv[i + 1]
            i += 2
        elif a == "--jobs":
            jobs = max(1, int(argv[i + 1]))
            i += 2
        else:
            paths.append(a)
            i += 1
    if python38:
        reference(python38, paths, jobs)
        return 0
    for path in paths:
        sys.stdout.write(path + "\t" + dump_file(path) + "\n")
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.setrecursionlimit(100000)
    sys.exit(main(sys.argv[1:]))
