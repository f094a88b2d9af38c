x = (a)
x = (a + b)
x = (a) + b
x = a + (b)
x = ((a))
x = (a
     )
x = [
    1,
    2,
]
x = (
    a
    for a in b
)
x = f(
    a
    for a in b
)
