x = f'abc\
{x} def\
{y!r}'
