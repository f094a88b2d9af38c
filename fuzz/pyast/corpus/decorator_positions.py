@ d . e ( f )
def g(): pass
@d
@e
async def h(): pass
