import wx
from gettext import gettext as _

class Frame(wx.Frame):
    def __init__(self, parent, title=_("Main window")):
        super().__init__(parent, title=title)
        panel = wx.Panel(self)
        self.label = wx.StaticText(panel, label="Hello, world")
        btn = wx.Button(panel, wx.ID_OK, f"OK ({self.count})")
        btn.Bind(wx.EVT_BUTTON, lambda evt: self.on_ok(evt, "clicked"))
        self.SetStatusText("Ready" if self.ok else 'Not ready')
        wx.MessageBox(_("Saved %s") % name, "Info", wx.OK | wx.ICON_INFORMATION)
        choices = {"a": "Apple", "b": "Banana", **extra}
        self.menu.Append(wx.ID_ANY, "&Open...\tCtrl+O", "Open a file")

    def on_ok(self, evt, what: str = "x") -> None:
        print("pressed", what, sep=": ", end="\n")
