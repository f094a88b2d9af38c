x = a < b
x = a < b <= c > d >= e == f != g
x = a in b
x = a not in b
x = a is b
x = a is not b
x = a < (b < c)
