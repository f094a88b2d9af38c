@dec
class A(B):
    """Doc."""
    x: int = 0
