x = [i for i in range(10)]
x = [i for i in a if i if not i for j in b if j]
x = {i for i in a}
x = {k: v for k, v in d.items() if v}
x = (i for i in a)
x = sum(i for i in a)
x = [(a, b) for a in x for b in y]
x = [i for i in a if lambda: 0]
async def f():
    return [i async for i in a], {i: j async for i, j in b}
