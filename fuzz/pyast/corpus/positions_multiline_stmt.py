if (a and
        b):
    x = [1,
         2]
def f(
    a,
    b,
):
    return (a +
            b)
