while x:
    pass
else:
    y
while (n := f()):
    pass
