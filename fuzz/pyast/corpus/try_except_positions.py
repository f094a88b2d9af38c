try:
    a
except E as e:
    b
    c
try:
    a
except E:
    b
finally:
    c
