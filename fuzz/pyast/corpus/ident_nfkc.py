ﬁ = 1
ｘ = 2
x = a.ﬁle
def ℌ(): pass
