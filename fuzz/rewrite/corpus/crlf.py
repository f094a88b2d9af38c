def f():
    _ = 1
    print("Line ends with CR LF")
