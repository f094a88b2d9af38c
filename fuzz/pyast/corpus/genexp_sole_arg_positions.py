f(x for x in y)
f((x for x in y))
f(a)(x for x in y)
@d(x for x in y)
def g(): pass
