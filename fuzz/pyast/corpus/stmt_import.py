import a
import a.b.c
import a.b as c, d
import a . b
