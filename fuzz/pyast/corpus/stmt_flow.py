for x in y:
    break
    continue
def f():
    return
    return 1
    return 1, 2
    return *a, b
def g():
    yield
    yield 1
    yield 1, 2
    yield *a, b
    yield from x
