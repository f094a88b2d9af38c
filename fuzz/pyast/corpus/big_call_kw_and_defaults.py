def f(a, b=1, *c, d=2, e, **f): pass
f(1, 2, *c, d=3, **f)
