import gettext
_ = gettext.translation("app", fallback=True).gettext
_n = gettext.ngettext
def f(n, _):
    print(_n("One file", "Many files", n))
    print("Plain text here")
