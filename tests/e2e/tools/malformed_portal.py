"""A stand-in for the desktop portal itself (org.freedesktop.portal.Desktop with GlobalShortcuts),
for the end-to-end tests of what the shell does with messages of the wrong types, which the real
front end would never pass on. Every call it gets is printed as a JSON line on stdout. The test
drives it through org.tessamo.test.MalformedPortal on /org/tessamo/test:
  Send(s name): emit one of SIGNALS (below) on the portal's interface, to every session;
  Press(): a well-formed Activated for the bound shortcut.

Usage: malformed_portal.py [--answer=NAME]
  NAME, how the portal answers the shell's requests: ok (well-formed), response-type (a Response
  of type (s)), session-type (a session handle that is a number), shortcuts-type (the bound
  shortcuts as a list of strings)."""

import json
import sys
import time

from gi.repository import Gio, GLib

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"

PORTAL_XML = f"""<node><interface name="{IFACE}">
  <method name="CreateSession">
    <arg type="a{{sv}}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
  </method>
  <method name="BindShortcuts">
    <arg type="o" name="session_handle" direction="in"/>
    <arg type="a(sa{{sv}})" name="shortcuts" direction="in"/>
    <arg type="s" name="parent_window" direction="in"/>
    <arg type="a{{sv}}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
  </method>
  <property name="version" type="u" access="read"/>
</interface></node>"""

SESSION_XML = """<node><interface name="org.freedesktop.portal.Session">
  <method name="Close"/></interface></node>"""

CONTROL_XML = """<node><interface name="org.tessamo.test.MalformedPortal">
  <method name="Send"><arg type="s" name="name" direction="in"/></method>
  <method name="Press"/>
</interface></node>"""


def record(**fields):
    print(json.dumps(fields, sort_keys=True), flush=True)


def main():
    answer = "ok"
    for arg in sys.argv[1:]:
        if arg.startswith("--answer="):
            answer = arg.partition("=")[2]
        else:
            sys.exit(f"unknown argument {arg}")
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    session_info = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]
    bound = {}  # session path -> shortcut ids
    counter = [0]

    def respond(request, response):
        # After the method's reply, as a portal answers.
        GLib.idle_add(lambda: bus.emit_signal(None, request, REQUEST, "Response", response)
                      and False)

    def request_path(sender, options):
        token = options.get("handle_token", "t")
        return f"{PORTAL_PATH}/request/{sender[1:].replace('.', '_')}/{token}"

    def on_session(conn, sender, path, iface, method, params, invocation):
        record(call="Session.Close", session=path)
        bound.pop(path, None)
        invocation.return_value(None)

    def on_portal(conn, sender, path, iface, method, params, invocation):
        args = params.unpack()
        if method == "CreateSession":
            (options,) = args
            counter[0] += 1
            request = request_path(sender, options)
            session = f"{PORTAL_PATH}/session/{sender[1:].replace('.', '_')}/s{counter[0]}"
            record(call="CreateSession", session=session, answer=answer)
            bus.register_object(session, session_info, on_session, None, None)
            bound[session] = []
            invocation.return_value(GLib.Variant("(o)", (request,)))
            if answer == "response-type":
                respond(request, GLib.Variant("(s)", ("no",)))
            elif answer == "session-type":
                respond(request, GLib.Variant("(ua{sv})", (0, {
                    "session_handle": GLib.Variant("u", 7)})))
            else:
                respond(request, GLib.Variant("(ua{sv})", (0, {
                    "session_handle": GLib.Variant("s", session)})))
        elif method == "BindShortcuts":
            session, shortcuts, parent, options = args
            request = request_path(sender, options)
            ids = [i for i, _ in shortcuts]
            record(call="BindShortcuts", session=session, shortcuts=ids)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            if answer == "shortcuts-type":
                respond(request, GLib.Variant("(ua{sv})", (0, {
                    "shortcuts": GLib.Variant("as", ids)})))
                return
            bound[session] = ids
            respond(request, GLib.Variant("(ua{sv})", (0, {
                "shortcuts": GLib.Variant("a(sa{sv})", [(i, {}) for i in ids])})))

    def emit(member, value):
        bus.emit_signal(None, PORTAL_PATH, IFACE, member, value)

    def well_formed(member):
        for session, ids in bound.items():
            for i in ids:
                emit(member, GLib.Variant("(osta{sv})", (session, i, int(time.time() * 1000), {})))

    # Each of the wrong shapes a signal of the interface could come in.
    def signals(name):
        sessions = [(s, i) for s, ids in bound.items() for i in ids] or [("/none", "none")]
        session, shortcut = sessions[0]
        return {
            "no-arguments": ("Activated", None),
            "strings": ("Activated", GLib.Variant("(ss)", (session, shortcut))),
            "number-for-id": ("Activated", GLib.Variant("(outa{sv})", (session, 5, 0, {}))),
            "short": ("Activated", GLib.Variant("(os)", (session, shortcut))),
            "release-as-number": ("Deactivated", GLib.Variant("(u)", (1,))),
            "options-as-string": ("Activated", GLib.Variant("(osts)", (session, shortcut, 0, "x"))),
        }[name]

    def on_control(conn, sender, path, iface, method, params, invocation):
        if method == "Press":
            well_formed("Activated")
            well_formed("Deactivated")
            record(call="Press")
        else:
            (name,) = params.unpack()
            member, value = signals(name)
            emit(member, value)
            record(call="Send", name=name)
        invocation.return_value(None)

    portal_info = Gio.DBusNodeInfo.new_for_xml(PORTAL_XML).interfaces[0]
    bus.register_object(PORTAL_PATH, portal_info, on_portal,
                        lambda *a: GLib.Variant("u", 1), None)
    control_info = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
    bus.register_object("/org/tessamo/test", control_info, on_control, None, None)
    Gio.bus_own_name_on_connection(bus, PORTAL_NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda *a: record(ready=PORTAL_NAME), lambda *a: sys.exit(3))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
