def f(c):
    _ = c
    return "Left side text"if c else"Right side text"
