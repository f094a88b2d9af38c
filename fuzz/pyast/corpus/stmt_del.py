del a
del a, b
del a,
del (a, b)
del [a, b]
del a.b, a[0], a[1:2]
