def f(x):
    if (_ := x):
        print("Walrus has bound it")
    [(_n := y) for y in x]
    print("Deleted further down")
    del _
