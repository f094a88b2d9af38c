a = 1
a = b = c = 2
a, b = 1, 2
[a, b] = c
(a, b), c = d
a, *b = c
*a, = b
a.b = c
a[0] = b
a[1:2] = c
x = yield
() = x
