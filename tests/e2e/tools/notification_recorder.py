#!/usr/bin/env python3
"""Stands in for the desktop's notification service (org.freedesktop.Notifications) on the
test's private session bus. Every call it receives goes to stdout as one JSON line; a click
on a notification, as a user would give it, is asked for through its own method
org.tessamo.e2e.NotificationRecorder.Click(id), which emits ActionInvoked(id, "default")."""

import json
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
  <interface name="org.tessamo.e2e.NotificationRecorder">
    <method name="Click"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"


def emit(record: dict) -> None:
    print(json.dumps(record), flush=True)


def main() -> int:
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    loop = GLib.MainLoop()
    next_id = [0]

    def call(connection, sender, path, interface, method, params, invocation):
        args = params.unpack()
        if method == "Notify":
            next_id[0] += 1
            app_name, _replaces, icon, summary, body, actions, hints, timeout = args
            emit({"call": "Notify", "id": next_id[0], "app_name": app_name, "app_icon": icon,
                  "summary": summary, "body": body, "actions": list(actions),
                  "hints": {k: str(v) for k, v in hints.items()}, "timeout": timeout})
            invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
        elif method == "CloseNotification":
            emit({"call": "CloseNotification", "id": args[0]})
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("e2e", "tessamo", "1", "1.2")))
        elif method == "Click":
            emit({"call": "Click", "id": args[0]})
            connection.emit_signal(None, PATH, "org.freedesktop.Notifications", "ActionInvoked",
                                   GLib.Variant("(us)", (args[0], "default")))
            invocation.return_value(None)

    def acquired(connection, _name):
        for interface in node.interfaces:
            connection.register_object(PATH, interface, call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                     Gio.BusNameOwnerFlags.NONE, acquired,
                     lambda *_: emit({"call": "owned"}), lambda *_: loop.quit())
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
