"""Calls a method of org.freedesktop.Application with arguments of any type, as any client on the
session bus could (gdbus call would coerce them to the method's own types). Prints the D-Bus
error name of the answer, or "ok".

Usage: application_client.py BUS_ADDRESS NAME PATH METHOD [TYPE VALUE]
  TYPE and VALUE: the arguments as a GVariant type and text ("(sava{sv})" "('quick', [], {})");
  without them the call has no arguments."""

import sys

from gi.repository import Gio, GLib


def main():
    address, name, path, method = sys.argv[1:5]
    args = None
    if len(sys.argv) > 5:
        args = GLib.Variant.parse(GLib.VariantType.new(sys.argv[5]), sys.argv[6], None, None)
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    try:
        bus.call_sync(name, path, "org.freedesktop.Application", method, args, None,
                      Gio.DBusCallFlags.NO_AUTO_START, 120000, None)
        print("ok")
    except GLib.Error as e:
        print(Gio.DBusError.get_remote_error(e) or e.message)


if __name__ == "__main__":
    main()
