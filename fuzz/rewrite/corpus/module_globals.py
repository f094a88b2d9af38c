"""A module docstring with words."""
global _, gettext, value
import os
if True:
    global os, sys
print("Declared global here")
