"""Images, menus and the tray as a page in the main window uses them: menus chosen with real
pointer and key input, a menu bar in the window, the tray item read back over D-Bus."""

import base64
import os
import re
import struct
import subprocess
import unittest
import zlib
from pathlib import Path

import harness
from harness import loaded, wait_until

# The page side: calls that answer {ok, value} or {ok: false, error}, and the events it got.
PAGE_SETUP = r"""
if (!window.__ui) {
  window.__ui = {events: []};
  for (const name of ['menu:activated', 'tray:event'])
    await harness.listen(name, (e) => window.__ui.events.push(
        {name, payload: (e && e.payload !== undefined) ? e.payload : e}));
}
return true;
"""


def png_of(width: int, height: int, idat: bytes) -> bytes:
    """An RGBA PNG of the given header size around compressed rows, written by hand so the test
    needs no imaging library."""
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def png(width: int, height: int, rgba: bytes) -> bytes:
    """A straight RGBA PNG of these pixels."""
    rows = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return png_of(width, height, zlib.compress(rows))


def zero_png(width: int, height: int) -> bytes:
    """A transparent PNG; its rows of zeros compress about a thousandfold."""
    packer = zlib.compressobj(9)
    row = bytes(1 + width * 4)
    return png_of(width, height, b"".join(packer.compress(row) for _ in range(height)) +
                  packer.flush())


def peak_memory_kib(pid: int) -> int:
    """The process's peak resident memory (VmHWM)."""
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise AssertionError(f"no VmHWM for {pid}")


class UiCase(harness.ShellTestCase):
    def setUp(self) -> None:
        super().setUp()
        self.main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.run_js(PAGE_SETUP)

    def call(self, cmd: str, args: dict | None = None):
        """Invoke on the bridge from the main page; (True, value) or (False, error text)."""
        return self.run_js(
            "try { return {ok: true, value: await harness.invoke(%s, %s)}; }"
            " catch (e) { return {ok: false, error: harness.describe(e)}; }"
            % (harness.json.dumps(cmd), harness.json.dumps(args or {})))

    def ok(self, cmd: str, args: dict | None = None):
        r = self.call(cmd, args)
        self.assertTrue(r["ok"], f"{cmd} {args}: {r.get('error')}")
        return r["value"]

    def error(self, cmd: str, args: dict | None = None) -> str:
        r = self.call(cmd, args)
        self.assertFalse(r["ok"], f"{cmd} {args} succeeded with {r.get('value')!r}")
        return r["error"]

    def events(self, name: str = "menu:activated") -> list:
        return [e["payload"] for e in self.run_js("return window.__ui.events")
                if e["name"] == name]

    def wait_event(self, name: str, after: int, what: str) -> dict:
        return wait_until(lambda: (e := self.events(name))[after:] and e[after], 30, what=what)

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        """The colour at (x, y) in the main window, as 8-bit sRGB."""
        out = self.x.run("import", "-window", hex(self.main), "-crop", f"1x1+{x}+{y}", "txt:-")
        m = re.search(r"srgba?\((\d+),(\d+),(\d+)", out)
        return tuple(int(v) for v in m.groups()) if m else (-1, -1, -1)

    def popup_window(self) -> int:
        """The shell's mapped popup menu (an override-redirect window of its own)."""
        def find():
            for entry in self.x.tree():
                info = self.x.info(entry.id)
                if info.override_redirect and info.viewable and entry.geometry.width > 20 \
                        and entry.geometry.height > 20 and self.x.pid(entry.id) in (
                            None, self.shell.pid):
                    return entry.id
            return None
        return wait_until(find, 30, what="a popup menu to be shown")


class ImageTest(UiCase):
    def test_rgba_round_trip_png_sizes_and_invalid_bytes(self):
        pixels = bytes((i * 37) % 256 for i in range(3 * 4 * 4))  # 3x4, every byte different
        made = self.ok("plugin:image|new", {"rgba": list(pixels), "width": 3, "height": 4})
        self.assertEqual(self.ok("plugin:image|rgba", {"rid": made["rid"]}), list(pixels))
        self.assertEqual(self.ok("plugin:image|size", {"rid": made["rid"]}),
                         {"width": 3, "height": 4})
        # Base64 in, the same bytes out.
        again = self.ok("plugin:image|new", {"rgba": base64.b64encode(pixels).decode(),
                                             "width": 4, "height": 3})
        self.assertEqual(bytes(self.ok("plugin:image|rgba", {"rid": again["rid"]})), pixels)
        self.assertIn("has 48 bytes, not 47",
                      self.error("plugin:image|new",
                                 {"rgba": list(pixels[:-1]), "width": 3, "height": 4}))

        # A PNG decodes to its own size and, being straight RGBA, to its own pixels.
        for width, height in ((1, 1), (5, 3), (64, 2)):
            rgba = bytes((x * 7 + y * 13 + c) % 256 for y in range(height) for x in range(width)
                         for c in (0, 80, 160, 255 - x % 2))
            data = png(width, height, rgba)
            with self.subTest(size=(width, height)):
                decoded = self.ok("plugin:image|from_bytes",
                                  {"bytes": base64.b64encode(data).decode()})
                self.assertEqual((decoded["width"], decoded["height"]), (width, height))
                self.assertEqual(self.ok("plugin:image|size", {"rid": decoded["rid"]}),
                                 {"width": width, "height": height})
                self.assertEqual(bytes(self.ok("plugin:image|rgba", {"rid": decoded["rid"]})),
                                 rgba)

        # From a file, and the errors of bad bytes and missing files.
        path = self.home.root / "icon.png"
        path.write_bytes(png(2, 2, bytes(16)))
        self.assertEqual(self.ok("plugin:image|from_path", {"path": str(path)})["width"], 2)
        self.assertIn("cannot read an image from",
                      self.error("plugin:image|from_path", {"path": str(path) + ".missing"}))
        for bad in (b"not an image at all", png(4, 4, bytes(64))[:40]):
            self.assertIn("not a readable image",
                          self.error("plugin:image|from_bytes",
                                     {"bytes": base64.b64encode(bad).decode()}))
        self.assertIn("invalid base64", self.error("plugin:image|from_bytes", {"bytes": "@@"}))

        # Closing frees it; the id stays dead and is not handed out again.
        self.assertIsNone(self.ok("plugin:resources|close", {"rid": made["rid"]}))
        self.assertIn("does not exist", self.error("plugin:image|size", {"rid": made["rid"]}))
        self.assertIn("does not exist",
                      self.error("plugin:resources|close", {"rid": made["rid"]}))
        fresh = self.ok("plugin:image|new", {"rgba": [0, 0, 0, 0], "width": 1, "height": 1})
        self.assertGreater(fresh["rid"], again["rid"])


class ImageFileTest(UiCase):
    def test_files_that_cannot_be_used_are_refused_alike_without_waiting_or_decoding(self):
        root = self.home.root
        fifo = root / "pipe.png"
        os.mkfifo(fifo)  # no writer: a blocking open or read would wait forever
        (root / "folder.png").mkdir()
        (root / "text.png").write_bytes(b"not an image at all")
        # 8200 x 8200 pixels: 269 MB decoded, beyond the 256 MiB cap; 260 KB on disk.
        (root / "bomb.png").write_bytes(zero_png(8200, 8200))
        # Headers that claim what the data does not hold.
        (root / "claims-huge.png").write_bytes(png_of(100000, 100000, zlib.compress(bytes(64))))
        (root / "too-wide.png").write_bytes(zero_png(16385, 1))
        refused = [fifo, root / "folder.png", root / "missing.png", Path("/dev/zero"),
                   root / "text.png", root / "bomb.png", root / "claims-huge.png",
                   root / "too-wide.png"]
        before = peak_memory_kib(self.shell.pid)
        for path in refused:
            with self.subTest(path=path.name):
                self.assertEqual(self.error("plugin:image|from_path", {"path": str(path)}),
                                 f'plugin:image|from_path: cannot read an image from "{path}"')
        grown_mib = (peak_memory_kib(self.shell.pid) - before) // 1024
        self.assertLess(grown_mib, 100, "the bomb was decoded before it was refused")

        # The same caps for bytes handed over directly; and a file within them still opens.
        self.assertIn("an image may hold at most",
                      self.error("plugin:image|from_bytes", {
                          "bytes": base64.b64encode((root / "bomb.png").read_bytes()).decode()}))
        (root / "big.png").write_bytes(zero_png(4000, 3000))
        big = self.ok("plugin:image|from_path", {"path": str(root / "big.png")})
        self.assertEqual((big["width"], big["height"]), (4000, 3000))


PAGE_BACKGROUND = (0xEE, 0xF4, 0xF8)  # the test site's main page

MENU = {
    "id": "ctx",
    "items": [
        {"id": "first", "text": "First"},
        {"kind": "check", "id": "wrap", "text": "Wrap lines", "checked": False},
        {"kind": "separator"},
        {"id": "off", "text": "Disabled", "enabled": False},
        {"id": "last", "text": "Last"},
    ],
}


class PopupMenuTest(UiCase):
    def test_popup_item_chosen_with_keys_and_pointer_reaches_the_page(self):
        menu = self.ok("plugin:menu|new", MENU)
        self.assertEqual(menu["id"], "ctx")
        self.x.activate(self.main)
        wait_until(lambda: self.x.active_window() == self.main, what="main to be focused")

        # Keys: Down selects the first item, Down again the check item.
        self.assertIsNone(self.ok("plugin:menu|popup", {"rid": menu["rid"], "at": {"x": 80, "y": 60}}))
        popup = self.popup_window()
        g = self.x.geometry(popup)
        main = self.x.geometry(self.main)
        self.assertLess(abs(g.x - (main.x + 80)), 3, (g, main))
        self.assertLess(abs(g.y - (main.y + 60)), 3, (g, main))
        self.x.key("Down")
        self.x.key("Down")
        self.x.key("Return")
        event = self.wait_event("menu:activated", 0, "the check item's event")
        self.assertEqual(event["id"], "wrap")
        self.assertIs(event["checked"], True)
        wrap = self.ok("plugin:menu|get", {"rid": menu["rid"], "id": "wrap"})
        self.assertIs(self.ok("plugin:menu|is_checked", {"rid": wrap["rid"]}), True)
        wait_until(lambda: not self.x.info(popup).viewable, what="the popup to close")

        # The pointer: at the pointer's place, a click on the last item. The disabled item and
        # the separator are skipped by the keys, so Up from nothing reaches the last item.
        self.x.run("xdotool", "mousemove", "--sync", str(main.x + 300), str(main.y + 200))
        self.ok("plugin:menu|popup", {"rid": menu["rid"]})
        popup = self.popup_window()
        g = self.x.geometry(popup)
        self.assertLess(abs(g.x - (main.x + 300)), 3, (g, main))
        # Items stack evenly; the last of five rows sits in the bottom fifth.
        self.x.run("xdotool", "mousemove", "--sync", str(g.x + g.width // 2),
                   str(g.y + g.height - g.height // 10))
        self.x.run("xdotool", "click", "1")
        event = self.wait_event("menu:activated", 1, "the last item's event")
        self.assertEqual(event["id"], "last")
        self.assertNotIn("checked", event)

        # Toggled back from the page, the item shows unchecked next time and toggles again.
        self.ok("plugin:menu|set_checked", {"rid": wrap["rid"], "checked": False})
        self.ok("plugin:menu|popup", {"rid": menu["rid"], "at": {"x": 80, "y": 60}})
        self.popup_window()
        self.x.key("Down", "Down", "Return")
        event = self.wait_event("menu:activated", 2, "the check item's second event")
        self.assertEqual((event["id"], event["checked"]), ("wrap", True))
        self.assertEqual(len(self.events()), 3)

    def test_positions_far_off_screen_are_clamped_not_wrapped(self):
        """A position near 2^31 once wrapped round to the other side of the screen."""
        menu = self.ok("plugin:menu|new", MENU)
        width, height = self.display.width, self.display.height
        for x, y, corner in ((2 ** 31, 2 ** 31, "bottom right"), (1e300, 1e300, "bottom right"),
                             (-(2 ** 31) - 1, -(2 ** 31) - 1, "top left"),
                             (-1e300, 2 ** 31, "bottom left")):
            with self.subTest(x=x, y=y):
                self.assertIsNone(self.ok("plugin:menu|popup",
                                          {"rid": menu["rid"], "at": {"x": x, "y": y}}))
                popup = self.popup_window()
                g = self.x.geometry(popup)
                at_right = g.x + g.width > width * 3 // 4
                at_bottom = g.y + g.height > height * 3 // 4
                self.assertEqual(("bottom" if at_bottom else "top") + " " +
                                 ("right" if at_right else "left"), corner, g)
                self.x.key("Escape")
                wait_until(lambda: not self.x.info(popup).viewable, what="the popup to close")

    def test_wrong_ids_and_arguments_are_named(self):
        menu = self.ok("plugin:menu|new", MENU)
        image = self.ok("plugin:image|new", {"rgba": [1, 2, 3, 4], "width": 1, "height": 1})
        self.assertIn("resource 99999 does not exist",
                      self.error("plugin:menu|popup", {"rid": 99999}))
        self.assertIn("is an image, not a menu",
                      self.error("plugin:menu|items", {"rid": image["rid"]}))
        self.assertIn("is a menu, not a menu item",
                      self.error("plugin:menu|text", {"rid": menu["rid"]}))
        first = self.ok("plugin:menu|get", {"rid": menu["rid"], "id": "first"})
        self.assertIn("is not a check item",
                      self.error("plugin:menu|set_checked", {"rid": first["rid"], "checked": True}))
        self.assertIn("unknown key", self.error("plugin:menu|set_accelerator",
                                                {"rid": first["rid"], "accelerator": "Ctrl+Nope"}))
        self.ok("plugin:resources|close", {"rid": menu["rid"]})
        self.assertIn("does not exist", self.error("plugin:menu|popup", {"rid": menu["rid"]}))
        # macOS's two commands answer null here.
        self.assertIsNone(self.ok("plugin:menu|set_as_help_menu_for_nsapp", {"rid": 1}))
        self.assertIsNone(self.ok("plugin:menu|set_as_windows_menu_for_nsapp", {"rid": 1}))


class WindowMenuTest(UiCase):
    def test_menu_bar_in_the_main_window(self):
        height = self.run_js("return window.innerHeight")
        bar = self.ok("plugin:menu|new", {"items": [
            {"kind": "submenu", "id": "file", "text": "File", "items": [
                {"id": "open", "text": "Open", "accelerator": "CmdOrCtrl+Shift+K"},
                {"kind": "predefined", "item": "separator"},
                {"kind": "check", "id": "autosave", "text": "Autosave", "checked": True},
            ]},
            {"kind": "submenu", "id": "edit", "text": "Edit", "items": [
                {"kind": "predefined", "item": "copy"},
                {"kind": "predefined", "item": "paste"},
            ]},
        ]})
        self.assertIsNone(self.ok("plugin:menu|set_as_window_menu", {"rid": bar["rid"]}))
        # The bar takes its height from the page.
        bar_height = wait_until(lambda: height - self.run_js("return window.innerHeight"),
                                what="the page to shrink under the bar")
        self.assertGreater(bar_height, 10)
        self.assertLess(bar_height, 60)
        # The page paints again below the bar before the picture is taken.
        wait_until(lambda: self.pixel(300, bar_height + 100) == PAGE_BACKGROUND,
                   what="the page to be painted below the bar")
        shots = harness.build_dir() / "shots"
        shots.mkdir(parents=True, exist_ok=True)
        self.x.screenshot(shots / "menu.png", self.main)

        # The accelerator works with the focus in the page.
        self.x.activate(self.main)
        wait_until(lambda: self.x.active_window() == self.main, what="main to be focused")
        self.x.key("ctrl+shift+k")
        self.assertEqual(self.wait_event("menu:activated", 0, "the accelerator's event")["id"],
                         "open")

        # A click on "File" opens it; Down to "Autosave" (past Open and the separator) unchecks it.
        self.x.click(self.main, 20, bar_height // 2)
        self.popup_window()
        self.x.key("Down", "Down", "Return")
        event = self.wait_event("menu:activated", 1, "the bar's check item event")
        self.assertEqual((event["id"], event["checked"]), ("autosave", False))

        # Changes from the page show in the bar: a renamed item, then a bar taken away.
        autosave = self.ok("plugin:menu|get", {"rid": bar["rid"], "id": "autosave"})
        self.assertIs(self.ok("plugin:menu|is_checked", {"rid": autosave["rid"]}), False)
        self.assertEqual(self.ok("plugin:menu|set_as_window_menu", {"rid": None}), bar["rid"])
        wait_until(lambda: self.run_js("return window.innerHeight") == height,
                   what="the page to regain the bar's height")

# A minimal StatusNotifierWatcher: takes registrations and prints them, one per line.
WATCHER = r"""
import sys
from gi.repository import Gio, GLib
XML = '''<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
</interface></node>'''
items = []
def call(conn, sender, path, iface, method, params, invocation):
    if method == 'RegisterStatusNotifierItem':
        items.append(params.unpack()[0])
        print('registered', sender, params.unpack()[0], flush=True)
    invocation.return_value(None)
def get(conn, sender, path, iface, name):
    return {'RegisteredStatusNotifierItems': GLib.Variant('as', items),
            'IsStatusNotifierHostRegistered': GLib.Variant('b', True),
            'ProtocolVersion': GLib.Variant('i', 0)}[name]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
bus.register_object('/StatusNotifierWatcher', info, call, get, None)
Gio.bus_own_name_on_connection(bus, 'org.kde.StatusNotifierWatcher', 0,
                               lambda *a: print('watching', flush=True), None)
GLib.MainLoop().run()
"""

# Reads a StatusNotifierItem's properties and its menu's layout; prints them as JSON.
READ_ITEM = r"""
import json, sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
name = sys.argv[1]
def call(path, iface, method, sig, args):
    return bus.call_sync(name, path, iface, method, GLib.Variant(sig, args), None, 0, 10000,
                         None).unpack()
out = {}
for p in ('Id', 'Title', 'Status', 'ToolTip', 'IconPixmap', 'ItemIsMenu', 'Menu', 'Category'):
    out[p] = call('/StatusNotifierItem', 'org.freedesktop.DBus.Properties', 'Get', '(ss)',
                  ('org.kde.StatusNotifierItem', p))[0]
out['layout'] = call(out['Menu'], 'com.canonical.dbusmenu', 'GetLayout', '(iias)', (0, -1, []))
print(json.dumps(out, default=lambda b: list(b)))
"""

SYSTEM_PYTHON = "/usr/bin/python3"


def have_gi() -> bool:
    return subprocess.run([SYSTEM_PYTHON, "-c", "from gi.repository import Gio"],
                          capture_output=True).returncode == 0


class TrayTest(UiCase):
    def bus_env(self) -> dict:
        return {**self.display.env(), "DBUS_SESSION_BUS_ADDRESS": self.bus.address}

    def read_item(self, name: str) -> dict:
        out = subprocess.run([SYSTEM_PYTHON, "-c", READ_ITEM, name], env=self.bus_env(),
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        return harness.json.loads(out.stdout)

    def gdbus(self, name: str, path: str, method: str, *args: str) -> str:
        return subprocess.run(["gdbus", "call", "--address", self.bus.address, "--dest", name,
                               "--object-path", path, "--method", method, *args],
                              capture_output=True, text=True, timeout=60, check=True).stdout

    def has_owner(self, name: str) -> bool:
        return "true" in self.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus.NameHasOwner", name)

    def test_tray_item_read_back_over_dbus_and_activated(self):
        if not self.bus.address or not have_gi():
            self.skipTest("needs dbus-daemon and python3-gi for the watcher")
        pixels = [255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0]
        icon = self.ok("plugin:image|new", {"rgba": pixels, "width": 2, "height": 2})
        menu = self.ok("plugin:menu|new", {"items": [
            {"id": "show", "text": "Show window"},
            {"kind": "check", "id": "mute", "text": "Mute", "checked": False},
            {"kind": "separator"},
        ]})
        # No watcher runs yet: the tray is made all the same.
        tray = self.ok("plugin:tray|new", {"id": "main-tray", "title": "Tessa", "tooltip": "Tip",
                                          "icon": icon["rid"], "menu": menu["rid"]})
        self.assertEqual(tray["id"], "main-tray")
        self.assertEqual(self.ok("plugin:tray|get_by_id", {"id": "main-tray"}), tray["rid"])

        watcher = harness.LineWatch([SYSTEM_PYTHON, "-c", WATCHER], self.bus_env(), self.logs,
                                    "watcher")
        self.addCleanup(watcher.stop)
        line = wait_until(lambda: [l for l in watcher.snapshot() if l.startswith("registered")],
                          60, what="the tray to register with the watcher")[0]
        name = line.split()[2]
        item = self.read_item(name)
        self.assertEqual((item["Id"], item["Title"], item["Status"]),
                         ("main-tray", "Tessa", "Active"))
        self.assertEqual(item["ToolTip"][2], "Tip")
        self.assertEqual(item["Category"], "ApplicationStatus")
        # ARGB in network order, from the page's RGBA.
        argb = [b for i in range(0, 16, 4) for b in (pixels[i + 3], *pixels[i:i + 3])]
        self.assertEqual(item["IconPixmap"], [[2, 2, argb]])
        self.assertTrue(item["ItemIsMenu"])
        _, (root, _, children) = item["layout"]
        self.assertEqual(root, 0)
        labels = [(c[1].get("label"), c[1].get("toggle-type"), c[1].get("type")) for c in children]
        self.assertEqual(labels, [("Show window", None, None), ("Mute", "checkmark", None),
                                  (None, None, "separator")])
        mute_id = children[1][0]

        # The page changes it; the bus shows the change.
        self.ok("plugin:tray|set_title", {"rid": tray["rid"], "title": "Renamed"})
        self.ok("plugin:tray|set_tooltip", {"rid": tray["rid"], "tooltip": "New tip"})
        self.ok("plugin:tray|set_visible", {"rid": tray["rid"], "visible": False})
        self.ok("plugin:tray|set_show_menu_on_left_click", {"rid": tray["rid"], "enabled": False})
        item = self.read_item(name)
        self.assertEqual((item["Title"], item["ToolTip"][2], item["Status"], item["ItemIsMenu"]),
                         ("Renamed", "New tip", "Passive", False))

        # A click on the item and a click in its menu reach the page.
        self.gdbus(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "5", "7")
        event = self.wait_event("tray:event", 0, "the tray click")
        self.assertEqual((event["id"], event["kind"], event["button"], event["position"]),
                         ("main-tray", "click", "left", {"x": 5, "y": 7}))
        self.gdbus(name, "/MenuBar", "com.canonical.dbusmenu.Event", str(mute_id), "clicked",
                   "<0>", "0")
        event = self.wait_event("menu:activated", 0, "the tray menu's check item")
        self.assertEqual((event["id"], event["checked"]), ("mute", True))
        self.assertEqual(self.read_item(name)["layout"][1][2][1][1]["toggle-state"], 1)

        # Removed, it leaves the bus.
        self.ok("plugin:tray|remove_by_id", {"id": "main-tray"})
        wait_until(lambda: not self.has_owner(name), what="the tray to leave the bus")
        self.assertIsNone(self.ok("plugin:tray|get_by_id", {"id": "main-tray"}))


if __name__ == "__main__":
    unittest.main()
