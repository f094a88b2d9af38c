for x in y:
    pass
for x, y in z:
    pass
for (a), b in c:
    pass
for x, in y:
    pass
for x in a, b:
    pass
else:
    pass
for [a, b] in c: pass
for *a, b in c: pass
