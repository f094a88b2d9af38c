def f(_, *_n, key="Default text", **kw):
    print("Parameter hides it", f"Copied {key} file")

g = lambda _: "Lambda text here"
