global a
global a, b
def f():
    nonlocal x, y
