a.b.c
a.b().c[0].d()
(a).b
(a)(b)
(a)[b]
(a.b)(c)
f(a)(b)(c)
