"""A desktop's back-end for the GlobalShortcuts portal, for the end-to-end tests: implements
org.freedesktop.impl.portal.GlobalShortcuts (and the sessions it makes) for the real
xdg-desktop-portal front end. Every call it gets is printed as a JSON line on stdout. The test
drives it through org.tessamo.test.ShortcutsPortal on /org/tessamo/test:
  Activate(s shortcut_id) / Deactivate(s shortcut_id): the user pressed / let go of a bound
  shortcut (every session that bound it gets the signal).

Usage: shortcuts_portal_backend.py BUS_NAME [--create=N] [--bind=ok|empty|N]
  --create=N: CreateSession answers N (2: the portal ended it, as the KDE back-end does on GNOME).
  --bind=empty: BindShortcuts answers 0 with an empty list (as the KDE portal does for an
    application it cannot tell); --bind=N: it answers N (1: the user cancelled the dialog).
  --refuse: the same as --bind=1."""

import json
import sys
import time

from gi.repository import Gio, GLib

IMPL_XML = """<node>
<interface name="org.freedesktop.impl.portal.GlobalShortcuts">
  <method name="CreateSession">
    <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
    <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
    <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
  </method>
  <method name="BindShortcuts">
    <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
    <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
    <arg type="s" name="parent_window" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
    <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
  </method>
  <method name="ListShortcuts">
    <arg type="o" name="handle" direction="in"/><arg type="o" name="session_handle" direction="in"/>
    <arg type="u" name="response" direction="out"/><arg type="a{sv}" name="results" direction="out"/>
  </method>
  <signal name="Activated">
    <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
    <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
  </signal>
  <signal name="Deactivated">
    <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
    <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
  </signal>
  <signal name="ShortcutsChanged">
    <arg type="o" name="session_handle"/><arg type="a(sa{sv})" name="shortcuts"/>
  </signal>
  <property name="version" type="u" access="read"/>
</interface>
</node>"""

SESSION_XML = """<node><interface name="org.freedesktop.impl.portal.Session">
  <method name="Close"/><signal name="Closed"/>
  <property name="version" type="u" access="read"/>
</interface></node>"""

CONTROL_XML = """<node><interface name="org.tessamo.test.ShortcutsPortal">
  <method name="Activate"><arg type="s" name="shortcut_id" direction="in"/></method>
  <method name="Deactivate"><arg type="s" name="shortcut_id" direction="in"/></method>
</interface></node>"""

PORTAL_PATH = "/org/freedesktop/portal/desktop"
IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"


def record(**fields):
    print(json.dumps(fields, sort_keys=True), flush=True)


def main():
    name = sys.argv[1]
    create, bind = 0, "ok"
    for arg in sys.argv[2:]:
        if arg.startswith("--create="):
            create = int(arg.partition("=")[2])
        elif arg.startswith("--bind="):
            bind = arg.partition("=")[2]
        elif arg == "--refuse":
            bind = "1"
        else:
            sys.exit(f"unknown argument {arg}")
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    session_info = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]
    sessions = {}  # path -> {"registration": id, "shortcuts": [ids]}

    def close_session(path):
        s = sessions.pop(path, None)
        if s:
            bus.unregister_object(s["registration"])

    def on_session(conn, sender, path, iface, method, params, invocation):
        record(call="Session.Close", session=path)
        close_session(path)
        invocation.return_value(None)

    def on_impl(conn, sender, path, iface, method, params, invocation):
        args = params.unpack()
        if method == "CreateSession":
            handle, session, app_id, options = args
            record(call="CreateSession", session=session, app_id=app_id,
                   options=sorted(options), response=create)
            if create != 0:
                invocation.return_value(GLib.Variant("(ua{sv})", (create, {})))
                return
            registration = bus.register_object(
                session, session_info, on_session,
                lambda *a: GLib.Variant("u", 1), None)
            sessions[session] = {"registration": registration, "shortcuts": []}
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
        elif method == "BindShortcuts":
            handle, session, shortcuts, parent, options = args
            record(call="BindShortcuts", session=session, parent_window=parent,
                   shortcuts=[[i, props] for i, props in shortcuts], answer=bind)
            if bind not in ("ok", "empty"):
                invocation.return_value(GLib.Variant("(ua{sv})", (int(bind), {})))
                return
            if bind == "empty":
                invocation.return_value(GLib.Variant("(ua{sv})", (0, {
                    "shortcuts": GLib.Variant("a(sa{sv})", [])})))
                return
            if session in sessions:
                sessions[session]["shortcuts"] = [i for i, _ in shortcuts]
            bound = [(i, {"description": GLib.Variant("s", props.get("description", "")),
                          "trigger_description": GLib.Variant(
                              "s", props.get("preferred_trigger", ""))})
                     for i, props in shortcuts]
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {
                "shortcuts": GLib.Variant("a(sa{sv})", bound)})))
        elif method == "ListShortcuts":
            handle, session = args
            ids = sessions.get(session, {}).get("shortcuts", [])
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {
                "shortcuts": GLib.Variant("a(sa{sv})", [(i, {}) for i in ids])})))

    def on_control(conn, sender, path, iface, method, params, invocation):
        (shortcut_id,) = params.unpack()
        sent = []
        for session, s in sessions.items():
            if shortcut_id in s["shortcuts"]:
                bus.emit_signal(None, PORTAL_PATH, IMPL, method + "d",  # Activated, Deactivated
                                GLib.Variant("(osta{sv})", (session, shortcut_id,
                                                            int(time.time() * 1000), {})))
                sent.append(session)
        record(call=method, shortcut_id=shortcut_id, sessions=sent)
        invocation.return_value(None)

    impl_info = Gio.DBusNodeInfo.new_for_xml(IMPL_XML).interfaces[0]
    bus.register_object(PORTAL_PATH, impl_info, on_impl, lambda *a: GLib.Variant("u", 1), None)
    control_info = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
    bus.register_object("/org/tessamo/test", control_info, on_control, None, None)
    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE,
                                   lambda *a: record(ready=name), lambda *a: sys.exit(3))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
