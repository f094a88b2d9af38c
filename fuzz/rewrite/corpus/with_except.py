def f(p):
    with open(p) as _:
        print("File opened")
    try:
        pass
    except ValueError as _:
        print("Recovered from it")
