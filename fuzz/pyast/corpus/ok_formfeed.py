x = 1

if x:
    y = 2
z = 4
  w = 5
