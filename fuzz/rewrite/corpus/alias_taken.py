_lingwell_gettext = "mine"
def read():
    for _ in range(1):
        print("Name already taken")
    _lingwell_ngettext = 1
