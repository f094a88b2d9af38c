async def f():
    await x
    await x.y(z)
    await a ** 2
    -await b
