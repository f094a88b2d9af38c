x = [("Comprehension text", _) for _ in ["First iterable text"] if _ != "Condition text" for y in ["Later iterable"]]
y = {_: "Dict value text" for _ in "ab"}
z = list(_ for _ in ["Generator text"])
