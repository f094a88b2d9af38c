if x:
    y = 3
