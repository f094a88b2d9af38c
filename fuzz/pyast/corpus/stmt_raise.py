raise
raise E
raise E("x")
raise E from None
