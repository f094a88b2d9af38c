with a:
    pass
with a as b, c as (d, e), f:
    pass
with a as b.c, d as e[0]:
    pass
