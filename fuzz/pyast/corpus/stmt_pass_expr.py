pass
x
f(x)
"docstring"
...
