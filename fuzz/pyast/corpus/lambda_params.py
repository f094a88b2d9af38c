f = lambda: 0
g = lambda a, b=1, /, c=2, *d, e, f=3, **g: (a, b)
h = lambda *, k: k
i = lambda x: lambda y: x + y
