#!/usr/bin/env python3
"""Stands in for the desktop's notification service (org.freedesktop.Notifications) on the
test's private session bus. Every call it receives goes to stdout as one JSON line. What a user
(or a faulty service) would do is asked for through its own interface
org.tessamo.e2e.NotificationRecorder:

  Click(u id)                  ActionInvoked(id, "default"), a click on the notification
  Invoke(u id, s action)       ActionInvoked(id, action), a click on one of its buttons
  Dismiss(u id)                NotificationClosed(id, 2), closed by the user
  Send(s signal, s arguments)  the signal with any arguments at all, given in GVariant text
                               format as a tuple (for instance "('1', 'default')")

Options:
  --capabilities=a,b,...  what GetCapabilities answers (default: actions,body)
  --capabilities-reply=T  answer GetCapabilities with a value of this other type instead
  --notify-reply=T        answer Notify so (the call is recorded all the same)"""

import argparse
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
    <method name="Invoke"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
    <method name="Dismiss"><arg type="u" direction="in"/></method>
    <method name="Send"><arg type="s" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"


def emit(record: dict) -> None:
    print(json.dumps(record), flush=True)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--capabilities", default="actions,body")
    parser.add_argument("--capabilities-reply", choices=["s", "u", "a{sv}"])
    parser.add_argument("--notify-reply", choices=["s", "u", "a{sv}"])
    options = parser.parse_args()
    capabilities = [c for c in options.capabilities.split(",") if c]

    node = Gio.DBusNodeInfo.new_for_xml(XML)
    loop = GLib.MainLoop()
    next_id = [0]

    def signal(connection, name: str, value: GLib.Variant) -> None:
        connection.emit_signal(None, PATH, INTERFACE, name, value)

    def call(connection, sender, path, interface, method, params, invocation):
        args = params.unpack()
        if method == "Notify":
            next_id[0] += 1
            app_name, _replaces, icon, summary, body, actions, hints, timeout = args
            emit({"call": "Notify", "id": next_id[0], "app_name": app_name, "app_icon": icon,
                  "summary": summary, "body": body, "actions": list(actions),
                  "hints": {k: v if isinstance(v, (int, str, bool)) else str(v)
                            for k, v in hints.items()}, "timeout": timeout})
            if options.notify_reply:
                connection.send_message(reply_of(invocation, options.notify_reply),
                                        Gio.DBusSendMessageFlags.NONE)
            else:
                invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
        elif method == "CloseNotification":
            emit({"call": "CloseNotification", "id": args[0]})
            invocation.return_value(None)
        elif method == "GetCapabilities":
            emit({"call": "GetCapabilities"})
            if options.capabilities_reply:
                connection.send_message(reply_of(invocation, options.capabilities_reply),
                                        Gio.DBusSendMessageFlags.NONE)
            else:
                invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("e2e", "tessamo", "1", "1.2")))
        elif method == "Click":
            emit({"call": "Click", "id": args[0]})
            signal(connection, "ActionInvoked", GLib.Variant("(us)", (args[0], "default")))
            invocation.return_value(None)
        elif method == "Invoke":
            emit({"call": "Invoke", "id": args[0], "action": args[1]})
            signal(connection, "ActionInvoked", GLib.Variant("(us)", (args[0], args[1])))
            invocation.return_value(None)
        elif method == "Dismiss":
            emit({"call": "Dismiss", "id": args[0]})
            signal(connection, "NotificationClosed", GLib.Variant("(uu)", (args[0], 2)))
            invocation.return_value(None)
        elif method == "Send":
            name, text = args
            value = GLib.Variant.parse(None, text, None, None)
            emit({"call": "Send", "signal": name, "type": value.get_type_string()})
            signal(connection, name, value)
            invocation.return_value(None)

    def reply_of(invocation, type_string: str) -> Gio.DBusMessage:
        """A reply that is not what the method promises, sent past GDBus's own check."""
        reply = Gio.DBusMessage.new_method_reply(invocation.get_message())
        sample = {"s": GLib.Variant("(s)", ("actions",)),
                  "u": GLib.Variant("(u)", (7,)),
                  "a{sv}": GLib.Variant("(a{sv})", ({"actions": GLib.Variant("b", True)},))}
        reply.set_body(sample[type_string])
        return reply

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
