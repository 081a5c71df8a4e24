#!/usr/bin/python3
# A GTK window with a header bar, as most GNOME programs make theirs: GTK
# draws the frame itself and, under a manager that supports it, a shadow in
# an invisible margin around the window (announced in _GTK_FRAME_EXTENTS).
# Arguments: title, width, height, x, y, body colour (#rrggbb). Prints the X
# window's id once the window is mapped and drawn, then runs until killed or
# its standard input closes.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

title, width, height, x, y, colour = sys.argv[1:7]
window = Gtk.Window(title=title)
bar = Gtk.HeaderBar(title=title, show_close_button=True)
window.set_titlebar(bar)
window.set_default_size(int(width), int(height))
window.move(int(x), int(y))
css = Gtk.CssProvider()
css.load_from_data(("window.background { background: %s; }" % colour).encode())
Gtk.StyleContext.add_provider_for_screen(
    window.get_screen(), css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
window.connect("destroy", Gtk.main_quit)


def announce(*_):
    print(window.get_window().get_xid(), flush=True)
    return False


window.connect("map-event", lambda *_: GLib.timeout_add(300, announce))
GLib.io_add_watch(sys.stdin, GLib.IO_HUP | GLib.IO_IN, lambda *_: Gtk.main_quit())
window.show_all()
Gtk.main()
