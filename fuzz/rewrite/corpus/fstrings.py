def f(name, _, items):
    print(f"Hello {name}, you have {len(items)} items {_!r:>10}")
    print(f"{{literal}} {name=} text")
    print("Percent %s text" % name)
