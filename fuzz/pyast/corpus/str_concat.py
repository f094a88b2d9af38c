x = 'a' 'b'
x = ('a'
     "b"
     '''c''')
x = u'a' 'b'
x = 'a' u'b'
x = U'a' 'b'
x = b'a' b'b'
x = 'a' \
    'b'
