x = {**a}
x = {a: b, **c, d: e}
