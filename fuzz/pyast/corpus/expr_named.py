if (n := 10) > 5: pass
while chunk := f.read(): pass
print(x := 1, y := 2)
[y := f(x), y ** 2]
{(a := 1): 2}
z = (w := 3)
f(a, b := 1)
