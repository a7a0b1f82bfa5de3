#!/usr/bin/env python3
"""Real key presses under mutter, for the end-to-end tests: through a remote desktop session
(org.gnome.Mutter.RemoteDesktop), which mutter feeds into its own input path as a virtual
keyboard. mutter ends the session when its D-Bus connection goes, so this keeps one open and
reads what to press from standard input, one line at a time, e.g. "ctrl+shift+space": the keys
are pressed in order and let go in reverse, and "ok" (or "error: ...") is printed when mutter
has taken them.

Usage: mutter_keys.py   (on the session bus of $DBUS_SESSION_BUS_ADDRESS)"""

import sys

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"

# Linux input event codes, as a keyboard reports them.
KEYS = {"ctrl": 29, "shift": 42, "alt": 56, "super": 125, "space": 57, "return": 28,
        "escape": 1, "tab": 15, "a": 30, "b": 48, "c": 46, "x": 45, "rightctrl": 97,
        "rightshift": 54}


def main() -> int:
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(path: str, interface: str, method: str, args=None):
        return bus.call_sync(SERVICE, path, interface, method, args, None,
                             Gio.DBusCallFlags.NONE, 30000, None)
    session = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession").unpack()[0]
    call(session, SESSION, "Start")
    print("ready", flush=True)
    for line in sys.stdin:
        combo = line.strip()
        if not combo:
            continue
        try:
            codes = [KEYS[k] for k in combo.split("+")]
        except KeyError as e:
            print(f"error: unknown key {e}", flush=True)
            continue
        try:
            for code in codes:
                call(session, SESSION, "NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, True)))
            for code in reversed(codes):
                call(session, SESSION, "NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, False)))
            print("ok", flush=True)
        except GLib.Error as e:
            print(f"error: {e.message}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
