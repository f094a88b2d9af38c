@a or b
def f(): pass
