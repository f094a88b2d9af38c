print(x)
exec(y)
nonlocal_ = 1
True_ = 2
