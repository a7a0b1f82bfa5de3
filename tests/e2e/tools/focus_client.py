#!/usr/bin/env python3
"""Another program the user works in, for the end-to-end tests under Wayland compositors: a
GTK window with a text field that prints one JSON line on stdout for what it goes through:
{"event": "ready"} once shown, "focus-in" / "focus-out" when its window gains or loses the
keyboard, and "key" with the key's name for every key press that reaches it (a shortcut the
desktop takes never does). GDK_BACKEND decides whether it is a Wayland or an X11 client.

Usage: focus_client.py TITLE"""

import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(event: str, **fields) -> None:
    print(json.dumps({"event": event, **fields}), flush=True)


def main() -> int:
    title = sys.argv[1] if len(sys.argv) > 1 else "Other client"
    window = Gtk.Window(title=title)
    window.set_default_size(800, 600)
    entry = Gtk.Entry()
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    window.connect("focus-in-event", lambda *_: say("focus-in") or False)
    window.connect("focus-out-event", lambda *_: say("focus-out") or False)

    def on_key(_widget, event) -> bool:
        mods = event.state & Gdk.ModifierType.MODIFIER_MASK
        say("key", key=Gdk.keyval_name(event.keyval),
            ctrl=bool(mods & Gdk.ModifierType.CONTROL_MASK),
            shift=bool(mods & Gdk.ModifierType.SHIFT_MASK))
        return False
    window.connect("key-press-event", on_key)

    def on_map(*_) -> bool:
        display = Gdk.Display.get_default()
        say("ready", backend=type(display).__name__, title=title)
        return False
    window.connect("map-event", on_map)
    window.show_all()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, Gtk.main_quit)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
