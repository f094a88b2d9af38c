async def f(x):
    async for _ in x:
        print("Async loop text")
    async with x as _n:
        print(f"Copied {_n} file")
