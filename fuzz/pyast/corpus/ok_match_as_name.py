match = 1
match(x)
case = 2
