class A:
    def _(self):
        return "Method named underscore"
    title = "Method came first"
    class B:
        label = "Inner class label"
        _n = 2
        plural = f"Copied {title} file"
