def f(*, a, b=1, **k,): pass
def g(*a,): pass
def h(**k,): pass
