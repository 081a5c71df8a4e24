#!/usr/bin/python3
# A program that a person types into, for the tests that type through the
# receiver's remote input and the keyboard's tests. "gtk OUT [TITLE]" shows
# a GTK entry field (its window titled TITLE, "typed-text" by default) and
# writes its text to OUT at each change; "tty OUT" runs inside a terminal
# (an xterm), puts it in raw mode and writes everything that arrived to OUT.
# OUT is replaced whole each time, so a reader never sees half a write; it
# is created empty once the program is ready for keys.
import os
import sys


def save(path, text):
    part = path + ".part"
    with open(part, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(part, path)


def run_tty(out):
    import tty

    tty.setraw(0)  # every key as it comes: no echo, no line editing
    data = b""
    save(out, "")
    while True:
        chunk = os.read(0, 4096)
        if not chunk:
            return
        data += chunk
        save(out, data.decode("utf-8", "replace"))


def run_gtk(out, title="typed-text"):
    import gi

    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk

    window = Gtk.Window(title=title)
    window.set_default_size(700, 80)
    entry = Gtk.Entry()
    window.add(entry)
    entry.connect("changed", lambda field: save(out, field.get_text()))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    entry.grab_focus()
    save(out, "")
    Gtk.main()


if __name__ == "__main__":
    {"tty": run_tty, "gtk": run_gtk}[sys.argv[1]](*sys.argv[2:])
