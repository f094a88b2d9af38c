x += 1
x -= 1
x *= 1
x @= 1
x /= 1
x %= 1
x &= 1
x |= 1
x ^= 1
x <<= 1
x >>= 1
x **= 1
x //= 1
a.b += 1
a[0] += 1
def g():
    x += yield
