try:
    pass
except E:
    pass
except (A, B) as e:
    pass
except:
    pass
else:
    pass
finally:
    pass
try:
    x
finally:
    y
try:
    x
except E:
    y
else:
    z
