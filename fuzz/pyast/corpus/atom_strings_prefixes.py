x = 'a', "b", '''c''', """d"""
x = r'\n', R"\t", u'x', U'y'
x = b'a', B"b", br'\x', Rb'\y', bR'z', RB"w"
x = f'a', F"b", fr'\n{x}', Rf'{y}\n', rF'z', FR'w'
x = ''
x = """
multi
line
"""
