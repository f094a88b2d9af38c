x = a if b else c
x = a if b else c if d else e
x = a or b or c
x = a and b and c
x = a and b or c and d
x = not a
x = not not a
x = a or not b
