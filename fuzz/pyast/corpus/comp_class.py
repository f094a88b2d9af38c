class A: pass
class B(): pass
class C(A, B, metaclass=M, *args, **kw):
    x = 1
    def m(self):
        class Inner:
            pass
