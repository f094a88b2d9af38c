x: int
x: int = 1
(y): int = 2
a.b: str = "s"
a[0]: list = []
x: int = 1, 2
def f():
    x: int = yield 1
