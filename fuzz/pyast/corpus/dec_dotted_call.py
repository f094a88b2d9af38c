@a.b.c(1, k=2)
@d()
@e(x for x in y)
class C:
    pass
