def outer():
    _ = None
    def inner():
        nonlocal _
        print("Nonlocal text here")
    def other():
        global _
        for _ in range(1):
            print("Global loop text")
    class K:
        _ = 1
        label = "Class label text"
        def m(self):
            return "Method text here"
    return inner, other, K
